// CopilotSession: the Copilot CLI in its headless server mode as the model of one conversation over an Ollama
// model. It speaks JSON-RPC 2.0 in Content-Length frames with random request ids; the workbench chooses the CLI's
// session id. The CLI announces calls of the workbench's tools as session events and takes their results through
// requests of their own; its permission requests are refused and its other requests answered from a fixed table.
//
// One mutex, `lock`, guards the frame reader, the pending "session.send" ids and the tool-call bookkeeping; it is
// never held while writing to the process, resuming a caller or queueing an event. The process's output thread cuts
// what the CLI writes into frames and routes them in order: replies to their waiting callers, the session's events
// to `events`, which one turn or interrupt at a time reads.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/agentcli/frame_reader.h"
#include "engine/agentcli/ollama_launch.h"
#include "engine/agentcli/wrapped_cli_session.h"
#include "engine/agentcli/wrapper_agent.h"
#include "engine/agentcli/wrapper_process.h"
#include "engine/base/timer.h"
#include "engine/foundation/model_request.h"
#include "engine/json/json_value.h"

namespace quv {

struct CopilotOptions {
  WrapperOptions process;           // the child's stop timer and group registry
  TimerService* timers = nullptr;   // where request time-outs run; nothing: TimerService::shared()
  double openTimeout = 30;          // seconds for each request of the opening
  double abortTimeout = 2;          // seconds for "session.abort"
  std::filesystem::path temporary;  // where the session folder is made; empty: the private temporary folder
  std::function<std::string()> newID;  // the session id and request ids; nothing: fresh lower-case UUIDs
};

class CopilotSession final : public WrappedCLISession<std::string>,
                             public std::enable_shared_from_this<CopilotSession> {
 public:
  static constexpr std::string_view folderPrefix = "quv-copilot-";

  // An error reply of the CLI to one of the session's requests.
  struct RPCError {
    std::string method;
    std::int64_t code = 0;
    std::string message;
    WrapperError error() const { return WrapperError{"copilot wrapper: " + method + ": " + message}; }
    friend bool operator==(const RPCError&, const RPCError&) = default;
  };

  // Starts the CLI for a conversation whose first request is `request`; nothing is sent yet. On failure its folder
  // is removed.
  static std::expected<std::shared_ptr<CopilotSession>, WrapperError> make(const OllamaLaunch& launch,
                                                                           const ModelRequest& request,
                                                                           CopilotOptions options = {});
  // The handshake: "connect" (or "ping" for a CLI that does not know it) and its protocol version, then the
  // session's creation with the request's system text and tools, then its options. The caller kills the session
  // when it fails.
  std::expected<void, WrapperError> open(const OllamaLaunch& launch, const ModelRequest& request,
                                         std::stop_token stop = {});

  std::expected<void, WrapperError> sendText(const std::string& text) override;
  void answer(const std::vector<WrapperToolResult>& results) override;
  std::expected<WrapperStep, WrapperError> turn(const WrapperEvents& onEvent, std::stop_token stop) override;
  std::expected<void, WrapperError> interrupt(std::stop_token stop) override;

  // One request: its reply's "result" (null when it has none), or the failure of its reply (also given in
  // `refused`), write, time-out (`timeout` seconds), the stop on `stop` or the end of the process.
  std::expected<JSONValue, WrapperError> call(std::string_view method, JSONValue params, double timeout,
                                              std::stop_token stop = {}, RPCError* refused = nullptr);
  // One message, framed.
  std::expected<void, WrapperError> send(const JSONValue& message);
  // A request nobody waits for; a failed write is dropped.
  void notify(std::string_view method, JSONValue params);
  // A chunk of the CLI's output; the output thread gives each in order.
  void receive(std::string_view chunk);

  const std::string& sessionID() const { return sessionID_; }

 private:
  CopilotSession(std::filesystem::path dir, const ModelRequest& request, CopilotOptions options);
  std::string freshID() const;
  void route(std::string_view body);
  void routeEvent(const JSONValue& event);
  // Sends one tool result for the CLI's request `requestID`.
  void reply(const std::string& requestID, const std::string& content, bool isError);
  // Queues a failure for the turn reading the events.
  void pushError(const std::string& message);
  // Refuses every announced tool call and drops the early results.
  void refusePending();
  // The next item of `events` as JSON, skipping items that are not JSON; nothing at the stop or the end.
  std::optional<JSONValue> nextEvent(std::stop_token stop);

  const CopilotOptions options_;
  const std::string sessionID_;

  // Under `lock`:
  FrameReader frames_;
  std::set<std::string, std::less<>> sends_;
  std::map<std::string, std::string, std::less<>> requests_;  // tool-call id → the CLI's request id
  struct Early {
    std::string content;
    bool isError = false;
  };
  std::map<std::string, Early, std::less<>> early_;  // results that came before their announcement
};

}  // namespace quv
