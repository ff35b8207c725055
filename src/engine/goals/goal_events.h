// Goal events: every change of a session goal is a transcript event of kind goal whose payload is a JSON
// object. This family builds those payloads and the get_goal state text, and replays the payloads into
// the state a reopened session starts from.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/goals/goal_record.h"
#include "engine/json/json_value.h"
#include "engine/session/session_event.h"

namespace quv::goals {

// The "action" texts of goal events.
namespace action {
inline constexpr std::string_view set = "set";
inline constexpr std::string_view approve = "approve";
inline constexpr std::string_view proposal = "proposal";
inline constexpr std::string_view reject = "reject";
inline constexpr std::string_view pause = "pause";
inline constexpr std::string_view interrupt = "interrupt";  // read like "pause"; nothing writes it
inline constexpr std::string_view resume = "resume";
inline constexpr std::string_view clear = "clear";
inline constexpr std::string_view windDown = "wind_down";
inline constexpr std::string_view stop = "stop";
inline constexpr std::string_view complete = "complete";
inline constexpr std::string_view impossible = "impossible";
inline constexpr std::string_view blocked = "blocked";
inline constexpr std::string_view terminalProposal = "terminal_proposal";
inline constexpr std::string_view verdict = "verdict";
inline constexpr std::string_view checkpoint = "checkpoint";
}  // namespace action

// The payload of an event about the record: with a record, the action and the record's 15 members
// ("objective" is `objective` when given), then "blocker_kind" for a "blocked" action with a kind, then
// `extra` over all of them; without a record only the action and `objective` when given.
JSONObject recordPayload(std::string_view actionText, const std::optional<GoalRecord>& record,
                         const std::optional<std::string>& objective, std::string_view blockerKind,
                         JSONObject extra = {});
// A verifier's answer: the decision and reason, with the record's id and counters when there is one.
JSONObject verdictPayload(const std::optional<GoalRecord>& record, const GoalVerdict& verdict);
// A successful checkpoint: the record's id (or empty), the new cursor and the claims.
JSONObject checkpointPayload(std::string_view recordID, std::string_view cursor, const std::vector<GoalClaim>& claims);

// What get_goal answers: {"active":false} without a record, else the record's state and the catalogue.
std::string stateJSON(const std::optional<GoalRecord>& record, std::size_t claimCount,
                      const std::vector<GoalEvidence>& catalog);

// The goal state rebuilt from goal events, in file order. A member of the wrong type counts as missing;
// numbers beyond the 64-bit range stay at its limits.
struct Restored {
  std::optional<GoalRecord> rec;
  std::optional<GoalProposal> pending;
  std::string blockerKind;
  std::string evidenceCursor;

  // Applies one payload; records it builds are made and updated at `now`.
  void apply(const JSONObject& payload, WallTime now);
  // Every goal event of the transcript whose payload is an object, in order.
  static Restored replay(const std::vector<SessionEvent>& events, WallTime now);

  friend bool operator==(const Restored&, const Restored&) = default;
};

}  // namespace quv::goals
