// The agent's call of the auto-mode classifier: one request to the classifier's model, raced against a
// time-out, whose finished text blocks make the answer. Every failure comes back as a ClassifierFailure,
// which auto mode turns into a question for the user; it never allows or blocks by itself.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/foundation/model_error.h"
#include "engine/foundation/model_provider.h"

namespace quv {

// Why the classifier reached no decision.
struct ClassifierFailure {
  enum class Kind { unavailable, timedOut, incomplete, empty, format, provider, cancelled };
  Kind kind = Kind::empty;
  std::string detail;               // the problem text (unavailable) or the unreadable part (format)
  std::optional<ModelError> error;  // provider

  // The problem text for `unavailable`; otherwise the case name with its values, e.g. format("maybe").
  std::string printed() const;
  friend bool operator==(const ClassifierFailure&, const ClassifierFailure&) = default;
};

// What the classifier answered.
struct ClassifierDecision {
  bool allow = false;
  std::string reason;
  friend bool operator==(const ClassifierDecision&, const ClassifierDecision&) = default;
};

using ClassifierAnswer = std::expected<ClassifierDecision, ClassifierFailure>;
// The classifier call auto mode is given: takes the classifier's user message.
using ClassifierCall = std::function<ClassifierAnswer(const std::string& prompt, std::stop_token stop)>;

namespace auto_classifier_call {

inline constexpr std::int64_t maxTokens = 2048;
inline constexpr double timeoutSeconds = 60.0;
inline constexpr std::string_view couldNotDecide = "the auto-mode classifier could not decide: ";

// Replaces every http:// or https:// address (up to white space, a quote, an apostrophe or ")") by "<url>".
std::string maskURLs(std::string_view text);
// The reason of the ask verdict that a failure becomes.
std::string reasonOf(const ClassifierFailure& failure);
// Reads "allow|reason" or "block|reason" from the first line that is not blank.
ClassifierAnswer parse(std::string_view answer);

// The request sent for one classification.
ModelRequest request(const std::string& model, const std::string& systemPrompt, const std::string& prompt);
// The closure: fails with `unavailable` at once when `problem` is set (no request is made); otherwise
// streams the request from `provider`, joining the finished text blocks, and parses the answer once the
// stream has finished. The stream not finishing within `timeout` is `timedOut`; a stream that ends
// without its finished event is `incomplete`; a stopped run is `cancelled`.
ClassifierCall make(std::shared_ptr<ModelProvider> provider, std::string model, std::optional<std::string> problem,
                    std::string systemPrompt, Duration timeout = std::chrono::seconds(60));

}  // namespace auto_classifier_call

}  // namespace quv
