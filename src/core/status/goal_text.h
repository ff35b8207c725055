// The texts a user reads about a goal: the transcript line of each stored goal event, the short line shown
// instead of the controller's long goal-turn prompts, the labels of statuses and causes, the status bar's
// goal chip and the goal sheet's rows with the durations they show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"

#include "engine/goals/goal_record.h"
#include "engine/session/session_event.h"

namespace quv::goal_text {

struct Line {
  std::string text;
  bool failed = false;
  friend bool operator==(const Line&, const Line&) = default;
};

// The line of a goal event; nothing for other events, a goal event without payload or an unknown action.
std::optional<Line> line(const SessionEvent& event);
// The short text shown instead of a goal-turn prompt; nothing for every other text.
std::optional<std::string> prompt(std::string_view text);
std::string_view status(goals::GoalStatus status);
// The label of a stored cause text; an unknown text comes back unchanged.
std::string cause(std::string_view raw);
// A verifier's reason on one line: white-space runs made one blank, cut at 160 characters.
std::string verdictReason(std::string_view text);

// The durations below take seconds, cut toward zero; negative and NaN count as 0.
// "59s", "5m", "1h05m".
std::string shortDuration(double seconds);
// "59s", "5m3s", "1h5m3s": the shell tool's duration form for whole seconds.
std::string goDuration(double seconds);
// The active time against its budget (milliseconds, below 1: no limit): "3h4m0s (상한 없음)", "5m0s / 1h0m0s".
std::string activeValue(double seconds, std::int64_t budgetMS);

// In the three functions below `snapshot` may be null (no goal), and `runStart` is the start of the turn
// running now, if any.

// The goal's active seconds: those recorded, plus, while it is active during a running turn, the time from
// the later of its last activity and the turn's start up to `now`.
double elapsed(const goals::GoalSnapshot* snapshot, WallTime now, std::optional<WallTime> runStart);

// The status bar's chip: "◎ goal 59s" while active, "◎ goal waiting" or "◎ goal paused" while paused;
// nothing without a goal or once it has ended.
std::optional<std::string> badge(const goals::GoalSnapshot* snapshot, WallTime now,
                                 std::optional<WallTime> runStart);

struct Row {
  std::string label;
  std::string value;
  friend bool operator==(const Row&, const Row&) = default;
};

// The goal sheet's rows: status, objective, turns, tokens and active time, then the turns without tools,
// the last verifier reason and a proposal waiting for the verifier when there are any. Empty without a goal.
std::vector<Row> rows(const goals::GoalSnapshot* snapshot, WallTime now, std::optional<WallTime> runStart);

}  // namespace quv::goal_text
