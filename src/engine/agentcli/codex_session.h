// CodexSession: the Codex CLI in its "app-server" mode as the model of one conversation over an Ollama model. It
// speaks JSON-RPC 2.0, one JSON object a line, with integer request ids: the opening handshake, one Codex turn per
// input, and the CLI's calls of the workbench's tools, each handed back to the workbench as a tool-use block and
// answered through answer(). Every other request of the CLI is refused.
//
// One mutex, `lock`, guards the request, turn and tool-call state; it is never held while writing to the process,
// waiting or resuming a caller. One reader thread routes what the process writes, in order: replies to their
// waiting callers, everything else to `events`, which one turn or interrupt at a time reads.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/agentcli/codex_cli.h"
#include "engine/agentcli/codex_turn.h"
#include "engine/agentcli/ollama_launch.h"
#include "engine/agentcli/wrapped_cli_session.h"
#include "engine/agentcli/wrapper_agent.h"
#include "engine/agentcli/wrapper_process.h"
#include "engine/base/clock.h"
#include "engine/base/timer.h"
#include "engine/foundation/model_request.h"
#include "engine/json/json_dom.h"
#include "engine/json/json_value.h"

namespace quv {

struct CodexOptions {
  WrapperOptions process;           // the child's stop timer and group registry
  TimerService* timers = nullptr;   // where request time-outs run; nothing: TimerService::shared()
  Clock* clock = nullptr;           // the start's wait for the process to exit; nothing: the system clock
  double openTimeout = 30;          // seconds each for "initialize" and "thread/start"
  std::filesystem::path temporary;  // where the session folder is made; empty: the private temporary folder
};

class CodexSession final : public WrappedCLISession<std::int64_t>, public std::enable_shared_from_this<CodexSession> {
 public:
  static constexpr std::string_view folderPrefix = "quv-codex-";

  // Starts the CLI for a conversation whose first request is `request` (its system text, tools and reasoning are
  // used) and opens its thread. `catalog` passes the model catalogue. On failure the process is ended and its folder
  // removed; a stop on `stop` ends the start with the cancellation error.
  static std::expected<std::shared_ptr<CodexSession>, WrapperError> start(const OllamaLaunch& launch,
                                                                          const ModelRequest& request, bool catalog,
                                                                          std::stop_token stop = {},
                                                                          CodexOptions options = {});
  // Whether a start failed because the CLI refused the model catalogue (a start without it may work).
  static bool catalogRefused(const WrapperError& error);

  std::expected<void, WrapperError> sendText(const std::string& text) override;
  void answer(const std::vector<WrapperToolResult>& results) override;
  std::expected<WrapperStep, WrapperError> turn(const WrapperEvents& onEvent, std::stop_token stop) override;
  std::expected<void, WrapperError> interrupt(std::stop_token stop) override;

  // One request: its reply's "result" (null when it has none), or the failure of its reply, write, time-out
  // (`timeout` seconds), the stop on `stop` or the end of the process.
  std::expected<JSONValue, WrapperError> call(std::string_view method, JSONValue params, double timeout,
                                              std::stop_token stop = {});
  // One message as a JSON line.
  std::expected<void, WrapperError> write(const JSONValue& message);
  // One line of the CLI's output; the reader thread gives it each in order.
  void route(std::string_view line);

  // The thread opened by the handshake; empty before.
  std::string thread() const;
  // Some request ran out of time.
  bool timedOut() const;

 private:
  CodexSession(std::filesystem::path dir, const ModelRequest& request, CodexOptions options);
  std::expected<void, WrapperError> open(const OllamaLaunch& launch, const ModelRequest& request,
                                         std::stop_token stop);
  void refuse(const JSONValue& id);
  void answerCall(const JSONValue& id, const std::string& text, bool success);
  // The next line of `events` as a parsed object, skipping lines that are no JSON; nothing at the stop or the end.
  std::optional<json::DOMView> nextEvent(std::stop_token stop);

  const codex_cli::NameMap names_;
  const CodexOptions options_;
  json::DOMParser routeParser_;  // the reader thread's
  json::DOMParser eventParser_;  // the events' reader's (one turn or interrupt at a time)

  // Under `lock`:
  std::int64_t nextID_ = 0;
  std::map<std::string, JSONValue, std::less<>> calls_;  // tool-use id → the request id awaiting its answer
  std::set<std::int64_t> turnStarts_;
  std::string turnID_;
  bool timedOut_ = false;
  std::string thread_;
};

}  // namespace quv
