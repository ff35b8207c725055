// The turn limit of a subagent run: which limit applies, the wrap-up notice, the mark of a cut-off result
// and the result the main agent receives when a subagent was cut off.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quv::goals::subagent_turn_limit {

inline constexpr std::int64_t defaultMaxTurns = 100;
inline constexpr std::int64_t wrapUpTurns = 3;
inline constexpr std::string_view stopMaxTurns = "max_turns";
inline constexpr std::string_view markPrefix = "[cut off at the turn limit ";

// The definition's limit when above 0, else the setting's when above 0, else 100.
std::int64_t resolve(std::int64_t definition, std::int64_t setting);
// The notice the agent loop adds when `left` of `limit` model calls are left.
std::string wrapUpNotice(std::int64_t left, std::int64_t limit);
// "[cut off at the turn limit (N turns) — the result may be incomplete]"
std::string mark(std::int64_t limit);
bool isCutOff(std::string_view result);

struct Result {
  std::string text;
  bool ok = false;  // false: `text` says why there is no result
  friend bool operator==(const Result&, const Result&) = default;
};
// The result of a run that ended at its limit after producing `partial`.
Result result(std::string_view partial, std::int64_t limit);

}  // namespace quv::goals::subagent_turn_limit
