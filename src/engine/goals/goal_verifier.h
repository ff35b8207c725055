// The goal verifier: a model call, independent of the agent, that judges from the session's own transcript
// whether the goal's objective is achieved (or whether a terminal proposal is proven). Everything quoted
// from the agent, the user or the transcript is fenced as untrusted data; the answer is one JSON object
// with a decision and a reason. `ask` is also the model call of the evidence checkpoints.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/base/clock.h"
#include "engine/foundation/model_error.h"
#include "engine/foundation/model_provider.h"
#include "engine/goals/goal_record.h"
#include "engine/json/json_value.h"
#include "engine/session/session_event.h"

namespace quv::goals {

// The system text of the ordinary verdict, and of the verdict on a terminal proposal.
extern const std::string_view verifierPrompt;
std::string proposalPrompt();

inline constexpr double verifierTimeout = 30;  // seconds
inline constexpr std::size_t verdictWindow = 131072;
inline constexpr std::size_t proposalWindow = 65536;
inline constexpr std::size_t citedEvidenceCap = 87381;

// The request of the ordinary verdict: the objective and the newest transcript.
std::string verdictRequest(std::string_view objective, const std::vector<SessionEvent>& events);
// The request of the verdict on a terminal proposal: the objective, the cited records, the checkpoint
// claims (when there are any), the newest transcript and the proposal itself.
std::string proposalRequest(std::string_view objective, const std::vector<SessionEvent>& events,
                            const GoalProposal& proposal, const std::vector<GoalClaim>& claims);

// A verifier model's answer: the text of its finished text blocks and its input plus output tokens.
struct Answer {
  std::string text;
  std::int64_t tokens = 0;
};
// Why `ask` has no answer: its own failures (the time-out, a stream that ended without finishing) or the
// stream's error, cancellation included.
using AskError = std::variant<GoalError, ModelError>;
std::string describe(const AskError& error);

// Streams one tool-less request (one user message holding `request`, temperature 0) against a time-out of
// `timeoutSeconds` on `clock`. A stop on `stop` cancels the call.
std::expected<Answer, AskError> ask(const std::string& request, const std::string& system, ModelProvider& provider,
                                    const std::string& model, double timeoutSeconds, std::stop_token stop,
                                    Clock& clock);

struct Judged {
  GoalVerdict verdict;
  std::int64_t tokens = 0;
};
// `ask`, then the verdict read from the answer. Every failure is a GoalError with the text the goal keeps
// as its last reason; a provider's error text has its web addresses replaced by "<url>".
std::expected<Judged, GoalError> judge(const std::string& request, const std::string& system, ModelProvider& provider,
                                       const std::string& model, double timeoutSeconds, std::stop_token stop,
                                       Clock& clock);

// The verdict in an answer: its first JSON object's "decision" (one of the four, exactly) and "reason".
std::expected<GoalVerdict, GoalError> parseVerdict(std::string_view answer);
// The first JSON object in a text, prose around it ignored; braces inside its strings do not count.
std::optional<JSONObject> firstObject(std::string_view text);

}  // namespace quv::goals
