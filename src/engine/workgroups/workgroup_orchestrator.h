// The orchestrator loop of a workgroup: the loop job's fixed prompt and the reading of the /workgroup loop
// interval, its notices, the list of background members a round prompt carries with the short round prompt,
// and the rhythm of full and short rounds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workgroups/workgroup_back.h"

namespace quv::workgroup_orchestrator {

inline constexpr std::string_view tick = "/workgroup tick";
std::string_view loopUsage();

// The argument text of the loop command for "/workgroup loop <args>": "/workgroup tick" alone for no interval,
// "<digits><unit> /workgroup tick" for an interval of ASCII digits and one of s, m, h, d, 초, 분, 시간, 일; nothing
// for anything else.
std::optional<std::string> loopSpec(std::string_view args);
// The notice that the session's loop job `id` of `every` seconds already runs the rounds.
std::string alreadyRuns(std::int64_t id, double every);

// One line per running member, then one per saved member that is not running.
std::string memberList(const std::vector<workgroup_back::Member>& members,
                       const std::vector<workgroup_back::Member>& stopped);
// The full round prompt with "{{members}}" in it, and with the member list put in.
std::string_view prompt();
std::string text(const std::vector<workgroup_back::Member>& members, const std::vector<workgroup_back::Member>& stopped);
std::string shortText(const std::vector<workgroup_back::Member>& members,
                      const std::vector<workgroup_back::Member>& stopped);

// Which round gets the full prompt: the first, then every sixth accepted round.
struct TickCounter {
  static constexpr int fullEvery = 6;
  bool sentFull = false;
  int shortSince = 0;

  bool nextIsFull() const { return !sentFull || shortSince > 4; }
  void sent(bool full);
  friend bool operator==(const TickCounter&, const TickCounter&) = default;
};

}  // namespace quv::workgroup_orchestrator
