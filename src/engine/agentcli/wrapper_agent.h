// WrapperAgent: the interface through which the pool of warm wrapped processes drives one command-line agent (the
// Claude, Codex and Copilot sessions): the next user input, one model step at a time, the results of the tool uses a
// step returned, an interrupt and the end.
#pragma once

#include <expected>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/agentcli/wrapper_error.h"
#include "engine/foundation/message.h"
#include "engine/foundation/model_request.h"
#include "engine/foundation/provider_event.h"
#include "engine/foundation/usage.h"

namespace quv {

// The result of one tool use, by its id, as handed to a waiting agent.
struct WrapperToolResult {
  std::string id;
  std::string content;
  bool isError = false;
  friend bool operator==(const WrapperToolResult&, const WrapperToolResult&) = default;
};

// What one model step produced.
struct WrapperStep {
  std::vector<Block> blocks;
  Usage usage;
  friend bool operator==(const WrapperStep&, const WrapperStep&) = default;
};

// Receives the text and thinking deltas of a step while it runs; it may be called on another thread.
using WrapperEvents = std::function<void(ProviderEvent)>;

// One caller at a time: sendText once per user input, then turn repeatedly; after a step whose blocks hold tool uses,
// answer with their results and turn again. interrupt is called only when no turn is reading.
class WrapperAgent {
 public:
  virtual ~WrapperAgent() = default;

  // Gives the agent the next user input of the conversation.
  virtual std::expected<void, WrapperError> sendText(const std::string& text) = 0;
  // Delivers the results of the tool uses the last step returned, by tool-use id.
  virtual void answer(const std::vector<WrapperToolResult>& results) = 0;
  // Runs one model step, streaming deltas through `onEvent`. A stop on `stop` ends it at once with the cancellation
  // error.
  virtual std::expected<WrapperStep, WrapperError> turn(const WrapperEvents& onEvent, std::stop_token stop) = 0;
  // Whether this running agent can serve that tool set; it never changes the agent's tools.
  virtual bool setTools(const std::vector<ToolSpec>& tools) = 0;
  // Stops the current run; returns when the agent is idle and ready for a new input (or at once, with the cancellation
  // error, on a stop on `stop`).
  virtual std::expected<void, WrapperError> interrupt(std::stop_token stop) = 0;
  // Ends the agent and releases its resources; may be called more than once.
  virtual void kill() = 0;
  // The agent can no longer be used.
  virtual bool isDead() const = 0;
};

}  // namespace quv
