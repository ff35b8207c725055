// AutoClassifier: the security classifier of auto mode. It asks a language model, in one request without
// tools, whether a pending tool call may run without asking the user, and reads a one-line answer. What
// the model is shown is written by classifier_prompt.h.
// Also home of the side-call race that the mode recommendation shares: one streamed request against a timer.
#pragma once

#include <cstdint>
#include <expected>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/base/clock.h"
#include "engine/foundation/model_provider.h"
#include "engine/json/json_value.h"
#include "engine/policy/prompts/classifier_prompt.h"

namespace quv::auto_classifier {

struct Decision {
  bool allow = false;
  std::string reason;
  friend bool operator==(const Decision&, const Decision&) = default;
};

// The classifier's own failures. `call` is declared for completeness; provider errors pass through
// as ModelError instead.
struct Failure {
  enum class Kind { format, call, empty, incomplete, timedOut };
  Kind kind = Kind::empty;
  std::string text;  // only for format and call

  static Failure format(std::string text) { return {Kind::format, std::move(text)}; }
  static Failure call(std::string text) { return {Kind::call, std::move(text)}; }
  static Failure empty() { return {Kind::empty, {}}; }
  static Failure incomplete() { return {Kind::incomplete, {}}; }
  static Failure timedOut() { return {Kind::timedOut, {}}; }

  // The case name, with the text as a quoted literal in parentheses for format and call: format("maybe").
  std::string describe() const;
  friend bool operator==(const Failure&, const Failure&) = default;
};

// What `classify` can fail with: its own failure or the provider's error, unchanged.
using Error = std::variant<Failure, ModelError>;
std::string describe(const Error& error);

inline constexpr std::int64_t maxTokens = 2048;
inline constexpr double timeout = 60;

// Sends one request without tools and reads the one-line answer, racing the stream against `timeoutSeconds`
// on `clock`. A stop on `stop` ends the call with a Cancellation error; nothing outlives the call.
std::expected<Decision, Error> classify(const Input& input, ModelProvider& provider, const std::string& model,
                                        double timeoutSeconds, std::stop_token stop = {},
                                        Clock& clock = Clock::system());
// The same for a request already built, e.g. from `request`.
std::expected<Decision, Error> classify(ModelRequest request, ModelProvider& provider, double timeoutSeconds,
                                        std::stop_token stop = {}, Clock& clock = Clock::system());
// The classifier's request: one user message holding `userMessage`, under the system text `system`.
ModelRequest request(const std::string& model, std::string userMessage, std::string system = std::string(systemPrompt));

std::expected<Decision, Failure> parse(std::string_view answer);
// Every http(s) URL replaced by "<url>".
std::string redact(std::string_view text);

// One streamed side request raced against a timer.
struct SideAnswer {
  std::string deltas;       // every text delta, in order
  std::string blocks;       // the text of every finished text block, in order
  std::int64_t tokens = 0;  // input plus output tokens of every usage report
};
struct SideEnd {
  enum class Kind { timedOut, incomplete, failed };
  Kind kind = Kind::failed;
  std::optional<ModelError> error;  // for `failed`: the stream's error or a Cancellation
};
std::expected<SideAnswer, SideEnd> sideCall(ModelProvider& provider, ModelRequest request, double timeoutSeconds,
                                            std::stop_token stop, Clock& clock);

}  // namespace quv::auto_classifier
