// The values a session goal is made of: its status and the cause of its last change, the persisted record,
// a proposal waiting for the user or the verifier, evidence records and checkpoint claims, what the app
// shows of a goal, and the refusal of a goal operation. Plain values compared member by member; goal state
// reaches disk only through goal events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"

namespace quv::goals {

enum class GoalStatus { active, paused, complete, impossible, blocked };

// "active", "paused", "complete", "impossible", "blocked"; reading compares exactly, case included.
std::string_view statusText(GoalStatus status);
std::optional<GoalStatus> statusFromText(std::string_view text);

// Why the goal last changed.
enum class GoalCause {
  set,
  replace,
  resume,
  pause,
  interrupt,
  met,
  impossible,
  turnBudget,
  tokenBudget,
  noProgress,
  verifierFailed,
  activeTime,
  blocked,
  checkpointStalled,
  awaitingUser,
  clear,
};

// The stored snake_case text ("turn_budget", "active_time_budget", …); reading compares exactly.
std::string_view causeText(GoalCause cause);
std::optional<GoalCause> causeFromText(std::string_view text);

struct GoalRecord {
  std::string id;  // lower-case UUID given when the goal is armed
  std::int64_t revision = 1;
  std::string objective;
  GoalStatus status = GoalStatus::active;
  GoalCause cause = GoalCause::set;
  std::int64_t turnCount = 0;
  std::int64_t tokensUsed = 0;   // input plus output tokens of goal turns and verifier calls
  std::int64_t tokenBudget = 0;  // zero or less: no limit
  std::int64_t turnBudget = 0;   // zero or less: no limit
  std::int64_t noProgressTurns = 0;
  std::string lastReason;
  bool windDown = false;  // a budget is spent and the one hand-off turn is under way
  WallTime createdAt{};
  WallTime updatedAt{};
  std::int64_t activeTimeMS = 0;
  std::int64_t activeTimeBudgetMS = 0;  // below 1: no limit

  // A new record: revision 1, active, cause set, no counts and no budgets, made and updated at `now`.
  static GoalRecord make(std::string id, std::string objective, WallTime now);

  friend bool operator==(const GoalRecord&, const GoalRecord&) = default;
};

// The verifier's judgement of a turn or of a terminal proposal.
struct GoalVerdict {
  static constexpr std::string_view met = "met";
  static constexpr std::string_view notMet = "not_met";
  static constexpr std::string_view impossible = "impossible";
  static constexpr std::string_view waiting = "waiting";

  std::string decision;
  std::string reason;

  friend bool operator==(const GoalVerdict&, const GoalVerdict&) = default;
};

// An objective the model proposed, waiting for the user (kind "set"), or a terminal proposal waiting for
// the verifier (kind "complete" or "blocked").
struct GoalProposal {
  static constexpr std::string_view objectiveKind = "set";
  static constexpr std::string_view completeKind = "complete";
  static constexpr std::string_view blockedKind = "blocked";

  std::string kind;
  std::string objective;
  std::string reason;
  std::string blockerKind;
  std::vector<std::string> evidenceRefs;

  bool isTerminal() const { return kind == completeKind || kind == blockedKind; }

  friend bool operator==(const GoalProposal&, const GoalProposal&) = default;
};

// One entry of the evidence catalogue: a transcript event the model may cite.
struct GoalEvidence {
  std::string uuid;
  std::string proofKind;  // "delivered_output", "external_fact" or "user_input"
  std::int64_t turn = 0;  // the goal's turn count when the catalogue was built
  std::string preview;

  friend bool operator==(const GoalEvidence&, const GoalEvidence&) = default;
};

// One compressed claim of an evidence checkpoint.
struct GoalClaim {
  std::string id;
  std::string text;
  std::vector<std::string> sourceRefs;

  friend bool operator==(const GoalClaim&, const GoalClaim&) = default;
};

// What the app shows of a goal.
struct GoalSnapshot {
  std::optional<GoalRecord> record;
  std::optional<GoalProposal> pending;
  std::string blockerKind;
  std::optional<WallTime> activeSince;  // the last activity, from which running active time is counted

  friend bool operator==(const GoalSnapshot&, const GoalSnapshot&) = default;
};

// The refusal of a goal operation; its description is the message.
struct GoalError {
  std::string message;

  const std::string& describe() const { return message; }
  friend bool operator==(const GoalError&, const GoalError&) = default;
};

}  // namespace quv::goals
