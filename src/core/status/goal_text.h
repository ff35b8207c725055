// The texts a user reads about a goal: the transcript line of each stored goal event, the short line shown
// instead of the controller's long goal-turn prompts, and the labels of statuses and causes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace quv::goal_text
