/*
 * Starts the CLI child, takes it through the opening handshake and sorts what it writes. start()
 * prepares the folder, environment and arguments, spawns the process and sets the reader thread
 * going before open(), because open() waits in call() for replies that arrive only through route()
 * on that thread. route() gives replies to their waiters by integer id and queues notifications
 * and tool calls on events_ for the turn operations. Ids come from nextID_ under the lock, so one
 * number names one request of the session. The "initialize", "initialized", "thread/start" order
 * is fixed, and its result, thread_, goes into each later turn request.
 */
#include "engine/agentcli/codex_session.h"

#include <pthread.h>
#include <sys/stat.h>

#include <cmath>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/agentcli/claude_launch.h"
#include "engine/agentcli/wrapped_cli_session.h"
#include "engine/base/files.h"
#include "engine/base/ids.h"
#include "engine/base/text.h"
#include "engine/json/json_view.h"

namespace quv {

namespace {

using json::DOMView;
using json::stringAt;

// A failed start gives the child up to 2 s to exit, looking every 20 ms, so about 100 looks at
// most.
constexpr auto kExitWait = std::chrono::seconds(2);
constexpr auto kExitPoll = std::chrono::milliseconds(20);

const char kWrapper[] = "codex wrapper: ";

WrapperError wrapperError(std::string_view text) { return WrapperError{kWrapper + std::string(text)}; }

// The message of a JSON-RPC error member: its string "message", else "failed".
template <class View>
std::string errorMessage(const View& error) {
  // An error that is no object, or has no string message, still yields a text: {"code": 5} reads
  // as "failed".
  if (error.isObject()) {
    if (auto message = stringAt(error, "message")) return std::string(*message);
  }
  return "failed";
}

// A whole seconds count for the no-answer text.
std::string wholeSeconds(double seconds) {
  // The fraction is cut off, so 30.9 gives "30" and 0.5 gives "0"; a value checkedInt refuses also
  // gives "0".
  return std::to_string(json::checkedInt(std::trunc(seconds)).value_or(0));
}

constexpr std::string_view kStopped = "codex wrapper: Codex CLI stopped";

// Linux takes at most 15 characters for a thread name and refuses longer ones; the result is
// ignored, so a longer name would simply not be set.
void nameThread(const char* name) { ::pthread_setname_np(::pthread_self(), name); }

}  // namespace

CodexSession::CodexSession(std::filesystem::path dir, const ModelRequest& request, CodexOptions options)
    : WrappedCLISession(std::move(dir), kStopped, false, request, options.timers),
      names_(codex_cli::tools(request.tools).names),
      options_(std::move(options)) {}

std::expected<std::shared_ptr<CodexSession>, WrapperError> CodexSession::start(const OllamaLaunch& launch,
                                                                             const ModelRequest& request,
                                                                             bool catalog, std::stop_token stop,
                                                                             CodexOptions options) {
  auto made = wrapped_cli::makeFolder(folderPrefix, options.temporary);
  if (!made) return std::unexpected(wrapperError("start: " + made.error()));
  const std::filesystem::path dir = std::move(*made);
  const auto home = dir / "home";
  // From here on the folder exists, so failures before the process runs go through abandon() with
  // it; the one above has no folder to give up.
  auto failed = [&dir](const std::string& why) { return wrapped_cli::abandon(dir, wrapperError("start: " + why)); };
  auto env = codex_cli::sessionEnvironment(dir, launch);
  if (!env) return failed(env.error().message);
  auto args = codex_cli::args(launch.ollamaBase, launch.model, launch.hasKey());
  if (catalog) {
    // The effort arguments go only with a catalogue: without a level, or with `catalog` false,
    // neither is added.
    if (auto models = codex_cli::catalog(launch.model, request.reasoning)) {
      const auto file = dir / "models.json";
      if (auto written = claude_cli::writePrivate(codex_cli::catalogText(*models), file); !written) {
        return failed(written.error().description);
      }
      args.emplace_back("-c");
      args.push_back("model_catalog_json=" + codex_cli::quote(file.string()));
      for (auto& each : codex_cli::effort(request.reasoning)) args.push_back(std::move(each));
    }
  }

  // The constructor is private, which rules out make_shared. A shared_ptr must own the session
  // before open() runs, since call() uses weak_from_this(). `options` is copied because it is
  // still needed below.
  auto session = std::shared_ptr<CodexSession>(new CodexSession(dir, request, options));
  auto proc = WrapperProcess::start({launch.path, std::move(args), std::move(*env), home, {}, {}}, options.process);
  if (!proc) return failed(proc.error().describe());
  session->proc_ = *proc;

  // The reader keeps the process's lines, never the session: dropping the session's last owner frees it.
  std::thread([lines = session->proc_->lines(), weak = std::weak_ptr<CodexSession>(session)] {
    nameThread("codex-reader");
    while (auto line = lines->next()) {
      // The session is owned only while one line is routed. Once it is gone, the loop goes on
      // reading lines to the end and drops them.
      if (auto self = weak.lock()) self->route(*line);
    }
    // No line can follow, so both kinds of waiter are told: the reader of events_ by its end, the
    // callers inside call() by failReplies().
    if (auto self = weak.lock()) {
      self->events_.end();
      self->failReplies();
    }
  }).detach();

  if (auto opened = session->open(launch, request, stop); !opened) {
    WrapperError error = opened.error();
    bool timedOut = false;
    {
      std::lock_guard guard(session->lock);
      timedOut = session->timedOut_;
    }
    // A child that quits during the handshake may first show up as a failed write. Waiting for its
    // exit lets stopped() replace that error, and catalogRefused() accepts only errors of the
    // stopped kind. A cancelled or timed-out start keeps its own error and does not wait.
    if (!error.isCancellation() && !timedOut) {
      Clock& clock = options.clock ? *options.clock : Clock::system();
      const MonoTime deadline = clock.monotonic() + kExitWait;
      while (!session->proc_->finished() && clock.monotonic() < deadline) {
        if (!clock.sleepFor(kExitPoll, stop)) break;
      }
      if (session->proc_->finished()) error = session->stopped();
    }
    session->kill();
    return std::unexpected(std::move(error));
  }
  return session;
}

std::expected<void, WrapperError> CodexSession::open(const OllamaLaunch& launch, const ModelRequest& request,
                                                     std::stop_token stop) {
  const JSONValue hello = JSONObject{{"clientInfo", JSONObject{{"name", "quv"}, {"version", "1"}}},
                                     {"capabilities", JSONObject{{"experimentalApi", true}}}};
  if (auto answered = call("initialize", hello, options_.openTimeout, stop); !answered) {
    return std::unexpected(answered.error());
  }
  // A notification has no id and gets no reply, so it goes through write(); call() would wait for
  // an answer until the time-out.
  if (auto written = write(JSONObject{{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", JSONObject{}}});
      !written) {
    return written;
  }
  const std::string cwd = wrapped_cli::workingFolder(launch.directory);
  const JSONValue params = JSONObject{{"cwd", cwd},
                                      {"baseInstructions", request.system.value_or("")},
                                      {"approvalPolicy", "never"},
                                      {"sandbox", "read-only"},
                                      {"ephemeral", true},
                                      {"environments", JSONArray{}},
                                      {"dynamicTools", codex_cli::tools(request.tools).declarations}};
  auto started = call("thread/start", params, options_.openTimeout, stop);
  if (!started) return std::unexpected(started.error());
  // A reply without a non-empty string at thread.id fails the start, because sendText() and
  // interrupt() must name the thread.
  const JSONValue* thread = started->find("thread");
  const JSONValue* id = thread ? thread->find("id") : nullptr;
  const std::string* text = id ? id->asString() : nullptr;
  if (!text || text->empty()) return std::unexpected(wrapperError("no thread"));
  std::lock_guard guard(lock);
  thread_ = *text;
  return {};
}

bool CodexSession::catalogRefused(const WrapperError& error) {
  // The setting's name is the one start() passes after "-c", so its presence in the stop text
  // marks the catalogue as the cause.
  return error.kind == WrapperError::Kind::cliStopped &&
         error.description.find("model_catalog_json") != std::string::npos;
}

std::expected<JSONValue, WrapperError> CodexSession::call(std::string_view method, JSONValue params, double timeout,
                                                         std::stop_token stop) {
  std::int64_t id = 0;
  {
    std::unique_lock guard(lock);
    if (killed_) {
      guard.unlock();
      return std::unexpected(stopped());
    }
    // The first id is 1. sendText() and interrupt() draw from the same counter, which lets route()
    // match a reply by its number alone.
    id = ++nextID_;
  }
  const std::string name(method);
  auto send = [&] {
    return write(JSONObject{{"jsonrpc", "2.0"},
                            {"id", static_cast<double>(id)},
                            {"method", name},
                            {"params", std::move(params)}});
  };
  // Holds the session weakly, so a time-out still pending does not keep it alive. The flag is what
  // start() reads to skip its wait for the exit; the text reads, for example, "codex wrapper:
  // initialize: no answer in 30s".
  auto expired = [weak = weak_from_this(), name, timeout] {
    if (auto self = weak.lock()) {
      std::lock_guard guard(self->lock);
      self->timedOut_ = true;
    }
    return wrapperError(name + ": no answer in " + wholeSeconds(timeout) + "s");
  };
  auto outcome = waiting_->await(id, send, timeout, expired, stop);
  if (!outcome) return outcome;
  // A null "error" counts as success, and a reply without "result" gives null, so callers check
  // the content themselves.
  if (const JSONValue* error = outcome->find("error"); error && !error->isNull()) {
    return std::unexpected(wrapperError(name + ": " + errorMessage(json::ValueView(*error))));
  }
  const JSONValue* result = outcome->find("result");
  return result ? *result : JSONValue(nullptr);
}

std::expected<void, WrapperError> CodexSession::write(const JSONValue& message) {
  std::string bytes = message.jsonString();
  // The line feed ends the message for the CLI. It goes out in the same write as the JSON, since
  // the reader thread's refusals and the callers' requests come from different threads.
  bytes += '\n';
  auto written = proc_->write(bytes);
  if (!written) return std::unexpected(wrapperError(written.error().description));
  return {};
}

// Runs on the reader thread and must not wait for a reply, because no other thread would deliver
// it. Lines that are no JSON object are dropped.
void CodexSession::route(std::string_view line) {
  // Declared outside the branch because `line` becomes a view of it and is used to the end of the
  // method.
  std::string repaired;
  if (!text::isValidUTF8(line)) {
    repaired = text::repairUTF8(line);
    line = repaired;
  }
  auto parsed = routeParser_.parse(line);
  if (!parsed || !parsed->isObject()) return;
  std::optional<DOMView> id = parsed->member("id");
  // A null id is treated as none, so such a message with a method passes as a notification.
  if (id && id->isNull()) id.reset();
  const std::string_view method = stringAt(*parsed, "method").value_or("");

  if (!method.empty()) {
    // A method together with an id is a request of the CLI. Tool calls wait on events_ for turn();
    // the others are refused at once, so the CLI gets an answer even when no turn is being read.
    if (id && method != "item/tool/call") {
      refuse(id->value());
      return;
    }
    // The text is queued, not the parsed view: the events' reader parses it again with its own
    // parser on its own thread.
    events_.push(std::string(line));
    return;
  }
  if (!id) {
    events_.push(std::string(line));
    return;
  }
  auto number = id->number();
  auto n = number ? json::checkedInt(*number) : std::nullopt;
  // Requests of this session carry integer ids, so a reply whose id is no such number belongs to
  // none of them.
  if (!n) return;

  bool turnStart = false;
  {
    std::lock_guard guard(lock);
    // Replies to "turn/start" have no waiter, as sendText() returns after writing. Erasing the id
    // both recognises the reply and makes sure it is taken once.
    turnStart = turnStarts_.erase(*n) > 0;
  }
  if (!turnStart) {
    waiting_->resume(*n, parsed->value());
    return;
  }
  auto result = parsed->member("result");
  auto turn = result && result->isObject() ? result->member("turn") : std::nullopt;
  // Kept for interrupt(), which has to name the turn; without an id here it reports that there is
  // none.
  if (auto turnID = turn && turn->isObject() ? stringAt(*turn, "id") : std::nullopt; turnID && !turnID->empty()) {
    std::lock_guard guard(lock);
    turnID_ = std::string(*turnID);
  }
  if (auto error = parsed->member("error"); error && !error->isNull()) {
    // A refused turn is turned into an "error" notification, so that turn() fails with it instead
    // of waiting on. The message "busy" comes out as "codex wrapper: turn/start: busy".
    const JSONValue failure = JSONObject{
        {"method", "error"},
        {"params", JSONObject{{"error", JSONObject{{"message", "turn/start: " + errorMessage(*error)}}}}}};
    events_.push(failure.jsonString());
  }
}

// The id goes back exactly as it came, number or string. -32601 is JSON-RPC's "method not found".
void CodexSession::refuse(const JSONValue& id) {
  (void)write(JSONObject{{"jsonrpc", "2.0"},
                         {"id", id},
                         {"error", JSONObject{{"code", -32601.0}, {"message", "quv: not allowed"}}}});
}

std::string CodexSession::thread() const {
  std::lock_guard guard(lock);
  return thread_;
}

bool CodexSession::timedOut() const {
  std::lock_guard guard(lock);
  return timedOut_;
}

}  // namespace quv
