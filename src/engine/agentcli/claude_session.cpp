/*
 * Drives one CLI child through its input and output lines, with a loopback bridge carrying its
 * tool calls. start() makes the folder, the bridge, the config files and the process in that
 * order, then publishes the session to the bridge's handler through Box. After that, sendText() or
 * answer() feeds the child and turn() reads lines until a step ends, announcing tool uses to
 * calls_, where the matching bridge calls wait. carry_ and cost_ pass from step to step under
 * `lock`. interrupt() reads the same line stream and uses the same parser as turn(), so the two
 * must not overlap.
 */
#include "engine/agentcli/claude_session.h"

#include <system_error>
#include <utility>

#include "engine/agentcli/claude_probes.h"
#include "engine/agentcli/wrapper_texts.h"
#include "engine/base/text.h"
#include "engine/json/json_dom.h"
#include "engine/json/json_view.h"

namespace quv {

namespace {

using json::stringAt;

// What a bridge call held at an interrupt is answered with.
MCPBridge::ToolAnswer interrupted() { return {std::string(wrapper_texts::interruptedByUser), true}; }

// The members of a "result" line a step and an interrupt use.
struct RunEnd {
  bool isError = false;
  std::string result;
  std::string subtype;
  std::optional<double> totalCost;
};

// A member that is absent or of another type leaves its default: no error, empty text, no cost.
RunEnd runEnd(const json::DOMView& line) {
  RunEnd end;
  if (auto flag = line.member("is_error")) end.isError = flag->boolean().value_or(false);
  end.result = std::string(stringAt(line, "result").value_or(""));
  end.subtype = std::string(stringAt(line, "subtype").value_or(""));
  if (auto cost = line.member("total_cost_usd")) end.totalCost = cost->number();
  return end;
}

// The outcome of a run that ended with a "result" line.
std::expected<WrapperStep, WrapperError> onResult(ClaudeTurn&& turn, const RunEnd& end, std::optional<double> cost) {
  if (end.isError) {
    std::string text(text::trim(end.result, text::TrimSet::whitespacesAndNewlines));
    // A blank result still needs a message, so the subtype stands in: result " \n" with subtype
    // "x" reports "x".
    if (text.empty()) text = end.subtype;
    return std::unexpected(claude_cli::error(text));
  }
  Usage usage = turn.usage;
  // Without a cost the usage keeps what the stream events gave it.
  if (cost) usage.costUSD = cost;
  return WrapperStep{std::move(turn.blocks), usage};
}

// The newline ends the message, since the child is fed one JSON value per line.
std::string line(const JSONValue& value) { return value.jsonString() + "\n"; }

}  // namespace

// What the bridge's handler holds: the session, weakly, once it has started.
struct ClaudeSession::Box {
  // Guards `session`, which start() sets while the bridge's handler may already be reading it.
  std::mutex lock;
  std::weak_ptr<ClaudeSession> session;

  // Null before start() has published the session and again once its last owner has let go.
  std::shared_ptr<ClaudeSession> get() {
    std::lock_guard guard(lock);
    return session.lock();
  }
};

const std::map<std::string, std::string, std::less<>>& ClaudeSession::cliEnv() {
  static const std::map<std::string, std::string, std::less<>> variables{
      {"MCP_TOOL_TIMEOUT", "86400000"},
      {"CLAUDE_CODE_MCP_TOOL_IDLE_TIMEOUT", "0"},
      {"CLAUDE_CODE_MCP_AUTO_BACKGROUND_MS", "0"},
  };
  return variables;
}

ClaudeSession::ClaudeSession(std::filesystem::path dir, std::shared_ptr<MCPBridge> bridge)
    : dir_(std::move(dir)), bridge_(std::move(bridge)), lines_(std::make_unique<ClaudeLines>()) {}

ClaudeSession::~ClaudeSession() { calls_.close(); }

std::string ClaudeSession::mcpConfig(std::uint16_t port, std::string_view token) {
  const JSONValue config = JSONObject{
      {"mcpServers",
       JSONObject{{"quv", JSONObject{{"type", "http"},
                                     {"url", "http://127.0.0.1:" + std::to_string(port) + "/mcp"},
                                     {"headers", JSONObject{{"Authorization", "Bearer " + std::string(token)}}}}}}}};
  return config.jsonString();
}

std::expected<std::shared_ptr<ClaudeSession>, WrapperError> ClaudeSession::start(const ClaudeLaunch& launch,
                                                                                 const ModelRequest& request,
                                                                                 WrapperOptions options) {
  auto made = claude_cli::temporaryFolder();
  if (!made) return std::unexpected(WrapperError{made.error().describe()});
  const std::filesystem::path dir = *made;
  // Errors are ignored because a start failure is already being reported, and that is the one the
  // caller needs.
  auto removeFolder = [&] {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  };

  auto box = std::make_shared<Box>();
  // The bridge must exist before the session, whose constructor takes it, so the handler captures
  // the box instead. A call that arrives before the session is published gets no answer.
  auto bridge = MCPBridge::start(request.tools, [box](const std::string& name, const JSONValue& arguments) {
    std::shared_ptr<BridgeCalls::Wait> wait;
    if (auto session = box->get()) wait = session->calls_.call(name, arguments);
    // The session is let go before the wait, so a held call never keeps it alive.
    return wait ? wait->wait() : std::nullopt;
  });
  if (!bridge) {
    removeFolder();
    return std::unexpected(WrapperError{bridge.error().description});
  }

  // For failures after the bridge is up: it closes the bridge as well as removing the folder.
  auto failed = [&](const std::string& why) {
    (*bridge)->close();
    removeFolder();
    return std::unexpected(WrapperError{"claude wrapper: start: " + why});
  };
  const auto systemFile = dir / "system.md";
  const auto mcpFile = dir / "mcp.json";
  // Without a system text an empty file is still written, because the arguments name its path
  // either way.
  if (auto written = claude_cli::writePrivate(request.system.value_or(""), systemFile); !written) {
    return failed(written.error().description);
  }
  if (auto written = claude_cli::writePrivate(mcpConfig((*bridge)->port(), (*bridge)->token()), mcpFile); !written) {
    return failed(written.error().description);
  }

  auto args = claude_cli::sessionArgs(mcpFile, systemFile);
  for (auto& effort : claude_cli::effortArgs(request.reasoning)) args.push_back(std::move(effort));
  args = claude_cli::withModel(std::move(args), launch.alias);

  auto env = claude_cli::isolatedEnvironment(dir, launch.environment);
  if (!env) return failed(env.error().describe());
  // Written over the isolated environment, so these win over the launch's own values. quietEnv()
  // comes last and would win over both on a shared name.
  for (const auto& [name, value] : cliEnv()) (*env)[name] = value;
  for (const auto& [name, value] : claude_cli::quietEnv()) (*env)[name] = value;

  auto proc = WrapperProcess::start({launch.path, std::move(args), std::move(*env), launch.directory, {}, {}}, options);
  if (!proc) return failed(proc.error().describe());

  // The constructor is private, so std::make_shared cannot reach it.
  auto session = std::shared_ptr<ClaudeSession>(new ClaudeSession(dir, *bridge));
  // Set before the box publishes the session, so no handler can reach one without a process.
  session->proc_ = *proc;
  {
    std::lock_guard guard(box->lock);
    box->session = session;
  }
  return session;
}

std::expected<void, WrapperError> ClaudeSession::sendText(const std::string& text) {
  const JSONValue input = JSONObject{
      {"type", "user"}, {"message", JSONObject{{"role", "user"}, {"content", text}}}, {"parent_tool_use_id", nullptr}};
  return proc_->write(line(input));
}

std::expected<WrapperStep, WrapperError> ClaudeSession::turn(const WrapperEvents& onEvent, std::stop_token stop) {
  ClaudeTurn step;
  {
    std::lock_guard guard(lock);
    // Starts from what the previous step had already taken, so blocks the CLI repeats are not
    // delivered twice.
    if (carry_) step = carry_->continuation();
  }
  auto announce = [this](const std::string& id, const std::string& name, const JSONValue& input) {
    calls_.announce(id, name, input);
  };
  // Used when the step stops before a "result" line: the CLI's run may go on, and the next turn()
  // must know what this one took.
  auto endedEarly = [&] {
    std::lock_guard guard(lock);
    carry_ = step.continuation();
  };
  while (true) {
    std::optional<std::string> next;
    if (!stop.stop_requested()) next = proc_->lines()->next(stop);
    // The stop is tested again after the read, so a cancellation wins over a line or an end of
    // output that arrives with it.
    if (!next || stop.stop_requested()) {
      endedEarly();
      if (stop.stop_requested()) return std::unexpected(WrapperError::cancellation());
      return std::unexpected(exitError());
    }
    auto object = lines_->read(*next);
    if (!object) continue;
    if (stringAt(*object, "type") == "result") {
      const RunEnd end = runEnd(*object);
      // Taken for failed runs too. Otherwise cost_ would lag behind the total and the next step
      // would be charged for this run.
      const std::optional<double> cost = costDelta(end.totalCost);
      {
        std::lock_guard guard(lock);
        // The run is over, so the next step starts with no remembered blocks or tool ids.
        carry_.reset();
      }
      return onResult(std::move(step), end, cost);
    }
    // True means the model stopped to use tools: the step is handed over while the CLI's run is
    // still open, waiting for answer().
    if (ClaudeLines::feed(step, *object, onEvent, announce)) break;
  }
  endedEarly();
  return WrapperStep{std::move(step.blocks), step.usage};
}

std::optional<double> ClaudeSession::costDelta(std::optional<double> total) {
  std::lock_guard guard(lock);
  // With cost_ at 0.25, a total of 0.75 gives 0.5 and moves cost_ to 0.75; a second 0.75 gives
  // nothing. The negated comparison also turns away a NaN, which would otherwise stick in cost_.
  if (!total || !(*total > cost_)) return std::nullopt;
  const double delta = *total - cost_;
  cost_ = *total;
  return delta;
}

std::expected<void, WrapperError> ClaudeSession::interrupt(std::stop_token stop) {
  std::string requestID;
  {
    std::lock_guard guard(lock);
    // A new id for each interrupt ("quv-interrupt-1", then "-2") keeps a late response to an
    // earlier one from being taken for this one.
    requestID = "quv-interrupt-" + std::to_string(++interrupts_);
  }
  const JSONValue request = JSONObject{
      {"type", "control_request"}, {"request_id", requestID}, {"request", JSONObject{{"subtype", "interrupt"}}}};
  // On a failed write the held calls and carry_ are left as they were.
  if (auto written = proc_->write(line(request)); !written) return written;
  // Held calls are answered before reading on, as the run could otherwise keep waiting for them.
  calls_.drop(interrupted());
  {
    std::lock_guard guard(lock);
    carry_.reset();
  }

  // The loop ends once both the matching response and a "result" line have been read, in either
  // order. That leaves the interrupted run's result out of the next turn().
  bool acknowledged = false;
  bool finished = false;
  while (true) {
    std::optional<std::string> next;
    if (!stop.stop_requested()) next = proc_->lines()->next(stop);
    if (stop.stop_requested()) return std::unexpected(WrapperError::cancellation());
    if (!next) return std::unexpected(exitError());
    auto object = lines_->read(*next);
    if (!object) continue;
    const auto type = stringAt(*object, "type");
    if (type == "control_response") {
      auto response = object->member("response");
      if (!response || !response->isObject() || stringAt(*response, "request_id") != requestID) continue;
      if (stringAt(*response, "subtype") != "success") {
        return std::unexpected(WrapperError{"claude wrapper: interrupt refused: " +
                                            std::string(stringAt(*response, "error").value_or(""))});
      }
      if (finished) break;
      acknowledged = true;
    } else if (type == "result") {
      // The delta is dropped on purpose; the call only moves cost_ forward, so the next step does
      // not pay for the interrupted run.
      costDelta(runEnd(*object).totalCost);
      if (acknowledged) break;
      finished = true;
      acknowledged = false;
    }
  }
  // Catches calls that arrived between the first drop and the end of the run.
  calls_.drop(interrupted());
  return {};
}

// Only the first call does the work. The lock is released before the process and the bridge are
// stopped, and the folder goes last, after the process whose arguments name its files.
void ClaudeSession::kill() {
  {
    std::lock_guard guard(lock);
    if (killed_) return;
    killed_ = true;
  }
  proc_->stop(false);
  bridge_->close();
  calls_.close();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

bool ClaudeSession::isDead() const {
  {
    std::lock_guard guard(lock);
    if (killed_) return true;
  }
  return proc_->finished();
}

// Changes nothing: true means the bridge already offers exactly these tools. The comparison
// follows order, so the same tools rearranged give false.
bool ClaudeSession::setTools(const std::vector<ToolSpec>& tools) { return tools == bridge_->tools(); }

// Blocks the calling thread. No wait object means the call was not taken on, and the result is
// empty at once.
std::optional<MCPBridge::ToolAnswer> ClaudeSession::handle(const std::string& name, const JSONValue& arguments) {
  auto wait = calls_.call(name, arguments);
  return wait ? wait->wait() : std::nullopt;
}

void ClaudeSession::answer(const std::vector<WrapperToolResult>& results) {
  std::vector<std::pair<std::string, MCPBridge::ToolAnswer>> answers;
  answers.reserve(results.size());
  // Results are matched to held calls by tool-use id, and all are passed on together in one call.
  for (const auto& result : results) answers.push_back({result.id, {result.content, result.isError}});
  calls_.answer(answers);
}

WrapperError ClaudeSession::exitError() const {
  std::string tail = proc_->stderrText();
  return WrapperError::cliStopped("claude wrapper: claude CLI stopped: " +
                                  (tail.empty() ? std::string("exited") : tail));
}

}  // namespace quv
