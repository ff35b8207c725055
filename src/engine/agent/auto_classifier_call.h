// The agent's call of the auto-mode classifier: the classifier's own request and race, made from the
// agent's classifier target. Every failure comes back as a ClassifierFailure, which auto mode turns into a
// question for the user; it never allows or blocks by itself.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/foundation/model_provider.h"
#include "engine/policy/permissions/auto_classifier.h"
#include "engine/policy/permissions/auto_mode.h"

namespace quv {

// Why the classifier reached no decision: the error auto mode reads, and which case the agent sees.
struct ClassifierFailure {
  enum class Kind { unavailable, timedOut, incomplete, empty, format, provider, cancelled };
  Kind kind = Kind::empty;
  auto_classifier::Error error = auto_classifier::Failure::empty();

  // The target names a problem instead of a classifier; its text is the error's message.
  static ClassifierFailure unavailable(std::string problem);
  // A failure of the classifier's call: its own failure, a cancellation or the provider's error.
  static ClassifierFailure of(auto_classifier::Error error);
  friend bool operator==(const ClassifierFailure&, const ClassifierFailure&) = default;
};

using ClassifierDecision = auto_classifier::Decision;
using ClassifierAnswer = std::expected<ClassifierDecision, ClassifierFailure>;
// The classifier call auto mode is given: takes the classifier's user message.
using ClassifierCall = std::function<ClassifierAnswer(const std::string& prompt, std::stop_token stop)>;

namespace auto_classifier_call {

inline constexpr std::string_view couldNotDecide = AutoMode::couldNotDecide;

// Replaces every http:// or https:// address (up to white space, a quote, an apostrophe or ")") by "<url>".
std::string maskURLs(std::string_view text);
// The reason of the ask verdict that a failure becomes.
std::string reasonOf(const ClassifierFailure& failure);

// The closure: fails with `unavailable` at once when `problem` is set (no request is made); otherwise
// classifies the user message with `provider` and `model` under `systemPrompt`, racing the answer against
// `timeout` on `clock` (which must outlive the closure). A stopped run is `cancelled`.
ClassifierCall make(std::shared_ptr<ModelProvider> provider, std::string model, std::optional<std::string> problem,
                    std::string systemPrompt, Duration timeout = std::chrono::seconds(60),
                    Clock& clock = Clock::system());

}  // namespace auto_classifier_call

}  // namespace quv
