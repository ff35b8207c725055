// The user messages that drive a goal run: the prompt that starts an armed goal, the continuation after a
// not_met verdict or a rejected terminal proposal, the hand-off turn after a budget is spent, and the test
// that tells the three apart among a transcript's user messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/goals/goal_record.h"

namespace quv::goals {

// Opens the verifier's reason in a continuation prompt.
inline constexpr std::string_view verifierFeedback = "Verifier feedback: ";

std::string initialPrompt(const GoalRecord& record);
// `feedback` is the verifier's reason; an empty one leaves its line out.
std::string continuationPrompt(const GoalRecord& record, std::string_view feedback);
std::string windDownPrompt(const GoalRecord& record);
// "initial", "continue", "wind_down" or nothing, from the text's first words (compared exactly).
std::optional<std::string_view> promptKind(std::string_view text);

}  // namespace quv::goals
