#include "engine/goals/goal_messages.h"

namespace quv::goals::messages {

std::string tooManyEvidenceRefs(std::size_t limit) {
  return "update_goal: evidence_refs exceed " + std::to_string(limit) + " entries";
}

std::string duplicateEvidence(std::string_view uuid) {
  return "update_goal: duplicate evidence uuid " + std::string(uuid);
}

std::string evidenceNotInCatalog(std::string_view uuid) {
  return "update_goal: evidence uuid " + std::string(uuid) +
         " is not in the current catalog \u2014 call get_goal for the authoritative state";
}

}  // namespace quv::goals::messages
