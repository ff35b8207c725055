/*
 * Walks the session events forward from just past the cursor and keeps those with a uuid and a
 * proof kind, in order, until the catalogue is full.
 */
#include "engine/goals/goal_catalog.h"

#include <algorithm>

#include "engine/goals/goal_excerpts.h"

namespace quv::goals {

std::vector<GoalEvidence> catalogOf(const std::vector<SessionEvent>& events, std::string_view cursor,
                                    std::int64_t turn) {
  auto start = events.begin();
  if (!cursor.empty()) {
    start = std::find_if(events.begin(), events.end(), [&](const SessionEvent& e) { return e.uuid == cursor; });
    // An unknown cursor yields nothing rather than a restart from the beginning, which could offer
    // older events again.
    if (start == events.end()) return {};
    ++start;
  }
  std::vector<GoalEvidence> out;
  for (auto it = start; it != events.end() && out.size() < catalogLimit; ++it) {
    if (it->uuid.empty()) continue;
    const auto kind = proofKind(*it);
    if (!kind) continue;
    out.push_back(GoalEvidence{it->uuid, std::string(*kind), turn, preview(*it)});
  }
  return out;
}

}  // namespace quv::goals
