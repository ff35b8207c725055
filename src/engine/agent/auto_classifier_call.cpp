#include "engine/agent/auto_classifier_call.h"

#include <chrono>

namespace quv {

ClassifierFailure ClassifierFailure::unavailable(std::string problem) {
  return {Kind::unavailable, ModelError(OtherError{"", std::move(problem)})};
}

ClassifierFailure ClassifierFailure::of(auto_classifier::Error error) {
  Kind kind = Kind::provider;
  if (const auto* own = std::get_if<auto_classifier::Failure>(&error)) {
    using Own = auto_classifier::Failure::Kind;
    switch (own->kind) {
      case Own::timedOut: kind = Kind::timedOut; break;
      case Own::incomplete: kind = Kind::incomplete; break;
      case Own::empty: kind = Kind::empty; break;
      case Own::format:
      case Own::call: kind = Kind::format; break;
    }
  } else if (std::get<ModelError>(error).isCancellation()) {
    kind = Kind::cancelled;
  }
  return {kind, std::move(error)};
}

namespace auto_classifier_call {

std::string maskURLs(std::string_view text) { return auto_classifier::redact(text); }

std::string reasonOf(const ClassifierFailure& failure) {
  return std::string(couldNotDecide) + maskURLs(auto_classifier::describe(failure.error));
}

ClassifierCall make(std::shared_ptr<ModelProvider> provider, std::string model, std::optional<std::string> problem,
                    std::string systemPrompt, Duration timeout, Clock& clock) {
  const double seconds = std::chrono::duration<double>(timeout).count();
  return [=, &clock](const std::string& prompt, std::stop_token stop) -> ClassifierAnswer {
    if (problem) return std::unexpected(ClassifierFailure::unavailable(*problem));
    auto decision = auto_classifier::classify(auto_classifier::request(model, prompt, systemPrompt), *provider, seconds,
                                             stop, clock);
    if (!decision) return std::unexpected(ClassifierFailure::of(std::move(decision.error())));
    return *decision;
  };
}

}  // namespace auto_classifier_call

}  // namespace quv
