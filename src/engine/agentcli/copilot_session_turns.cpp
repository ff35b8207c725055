// The turn operations of CopilotSession: sending a prompt, reading the reply's events, returning tool results
// (before or after the CLI announced the call) and aborting a reply.
#include <utility>

#include "engine/agentcli/copilot_cli.h"
#include "engine/agentcli/copilot_session.h"
#include "engine/agentcli/copilot_turn.h"
#include "engine/agentcli/wrapper_texts.h"

namespace quv {

namespace {

// The error text the CLI gets for a tool call that an interrupt leaves without a result.
constexpr std::string_view kRefusal = wrapper_texts::interruptedByUser;

}  // namespace

std::expected<void, WrapperError> CopilotSession::sendText(const std::string& text) {
  const std::string id = freshID();
  {
    std::lock_guard guard(lock);
    // The id is recorded before the write because the reply may arrive on the output thread before
    // send returns. Unrecorded, it would be taken for an awaited reply and a refused prompt would
    // go unnoticed.
    sends_.insert(id);
  }
  return send(JSONObject{{"jsonrpc", "2.0"},
                         {"id", id},
                         {"method", "session.send"},
                         {"params", JSONObject{{"sessionId", sessionID_}, {"prompt", text}}}});
}

std::optional<JSONValue> CopilotSession::nextEvent(std::stop_token stop) {
  return nextParsed(stop, [](std::string_view text) -> std::optional<JSONValue> {
    auto parsed = JSONValue::parse(text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
  });
}

// A step ends at a message with tool calls as well as at idle, so a reply that uses tools takes
// several calls of turn, each with a fresh state, and the results go in through answer between
// them.
std::expected<WrapperStep, WrapperError> CopilotSession::turn(const WrapperEvents& onEvent, std::stop_token stop) {
  CopilotTurn state;
  while (true) {
    auto event = nextEvent(stop);
    if (!event) return ended(stop);
    auto done = state.on(*event, onEvent);
    if (!done) return std::unexpected(std::move(done.error()));
    if (*done) return WrapperStep{std::move(state.blocks), state.usage};
  }
}

void CopilotSession::answer(const std::vector<WrapperToolResult>& results) {
  for (const auto& result : results) {
    std::optional<std::string> request;
    {
      std::lock_guard guard(lock);
      // The counterpart of the check in routeEvent: an announced call is answered and forgotten,
      // an unannounced one leaves its result in early_. A second early result for the same call
      // replaces the first.
      if (auto it = requests_.find(result.id); it != requests_.end()) {
        request = std::move(it->second);
        requests_.erase(it);
      } else {
        early_.insert_or_assign(result.id, Early{result.content, result.isError});
      }
    }
    if (request) reply(*request, result.content, result.isError);
  }
}

void CopilotSession::refusePending() {
  std::vector<std::string> pending;
  {
    std::lock_guard guard(lock);
    // Collected and cleared under one hold of the lock, so a request is refused once; the replies
    // are written after it is released.
    for (auto& [call, request] : requests_) pending.push_back(std::move(request));
    requests_.clear();
    early_.clear();
  }
  for (const std::string& request : pending) reply(request, std::string(kRefusal), true);
}

std::expected<void, WrapperError> CopilotSession::interrupt(std::stop_token stop) {
  if (auto aborted = call("session.abort", JSONObject{{"sessionId", sessionID_}}, options_.abortTimeout, stop);
      !aborted) {
    return std::unexpected(aborted.error());
  }
  refusePending();
  while (true) {
    auto event = nextEvent(stop);
    if (!event) return ended(stop);
    // A sub-agent's idle event does not mean that the session is idle.
    if (isSubAgentEvent(*event)) continue;
    const JSONValue* type = event->find("type");
    // Reading up to idle also clears the aborted reply's events from the queue, so the next turn
    // does not start on them.
    if (type && *type == JSONValue("session.idle")) break;
  }
  // Calls announced while the loop was reading were recorded by the output thread after the first
  // pass, so they are refused here.
  refusePending();
  return {};
}

}  // namespace quv
