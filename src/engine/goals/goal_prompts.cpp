/*
 * Builds the three messages that drive a goal run and recognizes them again. Each builder opens
 * with its own start sentence, and promptKind compares against the same constants, so wording and
 * detection change together. The objective goes into each prompt through objectiveBlock, which
 * fences it as quoted text.
 */
#include "engine/goals/goal_prompts.h"

#include "engine/goals/goal_excerpts.h"
#include "engine/goals/goal_fence.h"

namespace quv::goals {
namespace {

// No start sentence may be the beginning of another, or promptKind would depend on the order of
// its tests. After a change of wording, messages already in a transcript are no longer recognized.
constexpr std::string_view kInitialStart = "A Goal is now active.";
constexpr std::string_view kContinueStart = "Continue working on the active Goal.";
constexpr std::string_view kWindDownStart = "The autonomous budget for this Goal is exhausted.";
constexpr std::size_t kFeedbackLimit = 600;

std::string objectiveBlock(const GoalRecord& record) { return fenced("Objective", "goal_objective", record.objective); }

}  // namespace

std::string initialPrompt(const GoalRecord& record) {
  std::string out(kInitialStart);
  out +=
      " Work autonomously until the objective is verifiably achieved.\n"
      "Use tools to check real state; the completion decision is made by an independent verifier from transcript "
      "evidence only \u2014 self-reported completion will not be accepted.\n\n";
  out += objectiveBlock(record);
  return out;
}

std::string continuationPrompt(const GoalRecord& record, std::string_view feedback) {
  std::string out(kContinueStart);
  out += " The previous attempt was verified not_met.\n";
  if (!feedback.empty()) {
    out += verifierFeedback;
    out += clip(feedback, kFeedbackLimit, clippedMarker);
    out += '\n';
  }
  out += "Re-check the actual workspace state with tools before acting; do not rely on prior claims.\n\n";
  out += objectiveBlock(record);
  out += "\n\nGoal meters: ";
  out += std::to_string(record.turnCount);
  out += " turns used";
  // A limit is shown only when it is above zero: 3 turns of 10 and 5000 tokens without a budget
  // read "3 turns used of 10, 5000 tokens used."
  if (record.turnBudget > 0) out += " of " + std::to_string(record.turnBudget);
  out += ", ";
  out += std::to_string(record.tokensUsed);
  if (record.tokenBudget > 0) out += " of " + std::to_string(record.tokenBudget);
  out += " tokens used.";
  return out;
}

std::string windDownPrompt(const GoalRecord& record) {
  std::string out(kWindDownStart);
  out +=
      " Do not start new work.\n"
      "Write a concise hand-off: what was done, what remains, and one concrete next step.\n\n";
  out += objectiveBlock(record);
  return out;
}

std::optional<std::string_view> promptKind(std::string_view text) {
  if (text.starts_with(kInitialStart)) return "initial";
  if (text.starts_with(kContinueStart)) return "continue";
  if (text.starts_with(kWindDownStart)) return "wind_down";
  return std::nullopt;
}

}  // namespace quv::goals
