// AutoClassifier: the security classifier of auto mode. It asks a language model, in one request without
// tools, whether a pending tool call may run without asking the user, and reads a one-line answer.
// Also home of the side-call race that the mode recommendation shares: one streamed request against a timer.
#pragma once

#include <expected>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/base/clock.h"
#include "engine/foundation/model_provider.h"
#include "engine/json/json_value.h"

namespace quv::AutoClassifier {

struct Call {
  std::string tool;
  JSONValue input;
  friend bool operator==(const Call&, const Call&) = default;
};

struct Input {
  std::vector<std::string> userMessages;  // oldest first
  std::vector<Call> history;              // earlier tool calls, oldest first
  Call action;                            // the pending call
  friend bool operator==(const Input&, const Input&) = default;
};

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

extern const std::string_view systemPrompt;
inline constexpr std::int64_t maxTokens = 2048;
inline constexpr double timeout = 60;
inline constexpr std::string_view keyFields[] = {"file_path", "notebook_path", "path", "url", "directory", "command"};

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

std::string prompt(const Input& input);
std::string text(const Call& call);
std::expected<Decision, Failure> parse(std::string_view answer);
// False only for an object input whose "command" string is too long to be shown whole.
bool fits(const Call& call);
// Every http(s) URL replaced by "<url>".
std::string redact(std::string_view text);

// One streamed side request raced against a timer.
struct SideAnswer {
  std::string deltas;  // every text delta, in order
  std::string blocks;  // the text of every finished text block, in order
};
struct SideEnd {
  enum class Kind { timedOut, incomplete, failed };
  Kind kind = Kind::failed;
  std::optional<ModelError> error;  // for `failed`: the stream's error or a Cancellation
};
std::expected<SideAnswer, SideEnd> sideCall(ModelProvider& provider, ModelRequest request, double timeoutSeconds,
                                            std::stop_token stop, Clock& clock);

}  // namespace quv::AutoClassifier
