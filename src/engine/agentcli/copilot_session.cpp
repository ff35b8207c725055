/*
 * Starts the CLI process, opens a session on it and carries the traffic both ways. Outgoing
 * messages are framed and written by send; incoming chunks enter through receive, which cuts them
 * into bodies for route. There the shape decides: a method without an id is a notification, a
 * method with an id is a request to answer at once, an id alone is a reply. Replies wake the
 * caller waiting in call, except those to a prompt, which surface only as a queued error when they
 * fail. The process must be started by make before open can shake hands, and prompts come after
 * that.
 */
#include "engine/agentcli/copilot_session.h"

#include <sys/stat.h>

#include <cmath>
#include <system_error>
#include <utility>

#include "engine/agentcli/codex_cli.h"
#include "engine/agentcli/copilot_cli.h"
#include "engine/agentcli/wrapped_cli_session.h"
#include "engine/base/files.h"
#include "engine/base/ids.h"
#include "engine/base/text.h"

namespace quv {

namespace {

const char kWrapper[] = "copilot wrapper: ";

WrapperError wrapperError(std::string_view text) { return WrapperError{kWrapper + std::string(text)}; }

constexpr std::string_view kStopped = "copilot wrapper: Copilot CLI stopped";

std::optional<JSONValue> parseText(std::string_view bytes) {
  // `bytes` is only a view, so the repaired copy has to live outside the branch until the parse is
  // done.
  std::string repaired;
  if (!text::isValidUTF8(bytes)) {
    repaired = text::repairUTF8(bytes);
    bytes = repaired;
  }
  auto parsed = JSONValue::parse(bytes);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// A null object, a missing key and a member that is not a string all give null. The pointer leads
// into the object and is good only as long as that is unchanged.
const std::string* stringMember(const JSONValue* object, std::string_view key) {
  const JSONValue* member = object ? object->find(key) : nullptr;
  return member ? member->asString() : nullptr;
}

// A whole seconds count for the no-answer text.
std::string wholeSeconds(double seconds) {
  // The fraction is cut, not rounded: 2.9 reads "2". A value checkedInt refuses reads "0".
  return std::to_string(json::checkedInt(std::trunc(seconds)).value_or(0));
}

}  // namespace

// The base is initialised first, so options.timers is read before `options` is moved from.
// sessionID_ must stay declared after options_, because freshID reads options_.newID.
CopilotSession::CopilotSession(std::filesystem::path dir, const ModelRequest& request, CopilotOptions options)
    : WrappedCLISession(std::move(dir), kStopped, true, request, options.timers),
      options_(std::move(options)),
      sessionID_(freshID()) {}

std::string CopilotSession::freshID() const { return options_.newID ? options_.newID() : ids::uuidLower(); }

std::expected<std::shared_ptr<CopilotSession>, WrapperError> CopilotSession::make(const OllamaLaunch& launch,
                                                                                const ModelRequest& request,
                                                                                CopilotOptions options) {
  auto made = wrapped_cli::makeFolder(folderPrefix, options.temporary);
  if (!made) return std::unexpected(wrapperError("start: " + made.error()));
  const std::filesystem::path dir = std::move(*made);
  const auto home = dir / "home";
  // From here on the folder exists, so a failure has to leave through this helper, which gives the
  // folder up along with the error.
  auto failed = [&dir](const std::string& why) { return wrapped_cli::abandon(dir, wrapperError("start: " + why)); };
  auto env = copilot_cli::environment(dir, home, launch, request.reasoning);
  if (!env) return failed(env.error().message);

  // The constructor is private, which rules out std::make_shared. `options` is moved from here;
  // the code below reads session->options_ instead.
  auto session = std::shared_ptr<CopilotSession>(new CopilotSession(dir, request, std::move(options)));
  // The callbacks hold the session weakly: the process never keeps it alive, and output after it is gone is dropped.
  std::weak_ptr<CopilotSession> weak = session;
  WrapperLaunch start{launch.path,
                      copilot_cli::args(),
                      std::move(*env),
                      launch.directory ? *launch.directory : home,
                      [weak](std::string_view chunk) {
                        if (auto self = weak.lock()) self->receive(chunk);
                      },
                      [weak] {
                        // The end of the process has two kinds of waiters to release: a turn
                        // reading events_, and callers waiting for a reply in call.
                        if (auto self = weak.lock()) {
                          self->events_.end();
                          self->failReplies();
                        }
                      }};
  auto proc = WrapperProcess::start(std::move(start), session->options_.process);
  if (!proc) return failed(proc.error().describe());
  session->proc_ = *proc;
  return session;
}

std::expected<void, WrapperError> CopilotSession::open(const OllamaLaunch& launch, const ModelRequest& request,
                                                       std::stop_token stop) {
  const double wait = options_.openTimeout;
  RPCError refused;
  auto hello = call("connect", JSONObject{{"supportedTaskKinds", JSONArray{"agent", "client", "shell"}}}, wait, stop,
                    &refused);
  // `refused` is filled only when the CLI answered with an error, so a time-out or a stopped
  // process does not lead to a "ping". Either the code or the exact message counts as not knowing
  // "connect".
  if (!hello && (refused.code == -32601 || refused.message == "Unhandled method connect")) {
    hello = call("ping", JSONObject{}, wait, stop);
  }
  if (!hello) return std::unexpected(hello.error());
  const JSONValue* version = hello->find("protocolVersion");
  const auto spoken = version ? version->intValue() : std::nullopt;
  // An empty optional is unequal to any number, so a reply without an integer version fails here
  // as well and is reported as "none".
  if (spoken != copilot_cli::protocolVersion) {
    return std::unexpected(wrapperError("SDK protocol version mismatch: Copilot CLI speaks " +
                                        (spoken ? std::to_string(*spoken) : std::string("none")) + ", quv " +
                                        std::to_string(copilot_cli::protocolVersion)));
  }

  const std::string cwd = wrapped_cli::workingFolder(launch.directory);
  auto created = call("session.create", copilot_cli::createParams(sessionID_, launch, cwd, request), wait, stop);
  if (!created) return std::unexpected(created.error());
  // A reply that names no session is accepted. A different id is an error, because route would
  // drop the events of that session and a turn would wait in vain.
  if (const std::string* made = stringMember(&*created, "sessionId"); made && !made->empty() && *made != sessionID_) {
    return std::unexpected(wrapperError("session: the CLI made session " + *made));
  }
  auto updated = call("session.options.update", copilot_cli::optionsUpdate(sessionID_), wait, stop);
  if (!updated) return std::unexpected(updated.error());
  return {};
}

std::expected<JSONValue, WrapperError> CopilotSession::call(std::string_view method, JSONValue params, double timeout,
                                                           std::stop_token stop, RPCError* refused) {
  {
    std::unique_lock guard(lock);
    // After a kill nothing is written or waited for. The lock is released before stopped() is
    // called.
    if (killed_) {
      guard.unlock();
      return std::unexpected(stopped());
    }
  }
  const std::string id = freshID();
  const std::string name(method);
  // Moves `params` away, so it may run only once. It is handed to await together with the id,
  // which lets await know the id before the message is out and a quick reply can arrive.
  auto write = [&] {
    return send(JSONObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", name}, {"params", std::move(params)}});
  };
  // With "connect" and 30 seconds this reads "copilot wrapper: connect: no answer in 30s".
  auto expired = [name, timeout] { return wrapperError(name + ": no answer in " + wholeSeconds(timeout) + "s"); };
  auto outcome = waiting_->await(id, write, timeout, expired, stop);
  if (!outcome) return outcome;
  // A null "error" counts as none. An error that lacks an integer code or a message keeps the
  // defaults, 0 and "failed".
  if (const JSONValue* error = outcome->find("error"); error && !error->isNull()) {
    RPCError failure{name, 0, "failed"};
    if (const JSONValue* code = error->find("code")) failure.code = code->intValue().value_or(0);
    if (const std::string* message = stringMember(error, "message")) failure.message = *message;
    if (refused) *refused = failure;
    return std::unexpected(failure.error());
  }
  const JSONValue* result = outcome->find("result");
  return result ? *result : JSONValue(nullptr);
}

std::expected<void, WrapperError> CopilotSession::send(const JSONValue& message) {
  auto written = proc_->write(FrameReader::frame(message));
  if (!written) return std::unexpected(wrapperError(written.error().description));
  return {};
}

// The message carries a fresh id, which makes it a request to the CLI. Its reply later reaches
// route under an id that no caller registered.
void CopilotSession::notify(std::string_view method, JSONValue params) {
  (void)send(JSONObject{
      {"jsonrpc", "2.0"}, {"id", freshID()}, {"method", std::string(method)}, {"params", std::move(params)}});
}

void CopilotSession::reply(const std::string& requestID, const std::string& content, bool isError) {
  notify("session.tools.handlePendingToolCall", JSONObject{{"requestId", requestID},
                                                           {"result", copilot_cli::toolResult(content, isError)},
                                                           {"sessionId", sessionID_}});
}

void CopilotSession::pushError(const std::string& message) {
  // Takes the form of the CLI's own "session.error" event, so CopilotTurn::on fails the turn
  // without a separate path for it.
  const JSONValue event = JSONObject{{"type", "session.error"}, {"data", JSONObject{{"message", message}}}};
  events_.push(event.jsonString());
}

void CopilotSession::receive(std::string_view chunk) {
  std::vector<std::string> bodies;
  {
    std::lock_guard guard(lock);
    // One chunk may complete several frames or none. They are collected under the lock and routed
    // after it, because route takes the lock itself and may write to the process.
    bodies = frames_.feed(chunk);
  }
  for (const std::string& body : bodies) route(body);
}

void CopilotSession::route(std::string_view body) {
  auto parsed = parseText(body);
  if (!parsed || !parsed->isObject()) return;
  const std::string* methodText = stringMember(&*parsed, "method");
  const std::string method = methodText ? *methodText : std::string();
  const JSONValue* id = parsed->find("id");
  // A null id is treated like a missing one, so a message with a method and a null id is a
  // notification.
  if (id && id->isNull()) id = nullptr;

  if (!method.empty() && !id) {
    if (method != "session.event") return;
    const JSONValue* params = parsed->find("params");
    const std::string* session = stringMember(params, "sessionId");
    const JSONValue* event = params ? params->find("event") : nullptr;
    if (!session || *session != sessionID_ || !event) return;
    routeEvent(*event);
    return;
  }
  if (!method.empty()) {
    const auto answer = copilot_cli::reply(method, parsed->find("params"));
    // `id` cannot be null here, since a method without one returned above. It is echoed as it
    // came, whether number or string, so that the CLI can match the answer.
    JSONObject message{{"jsonrpc", "2.0"}, {"id", *id}};
    if (answer.result) {
      message.emplace("result", *answer.result);
    } else {
      message.emplace("error",
                      JSONObject{{"code", static_cast<double>(answer.code)}, {"message", answer.message}});
    }
    (void)send(message);
    return;
  }
  // The session's own ids are strings, so a reply under a number answers none of its requests.
  const std::string* replyID = id ? id->asString() : nullptr;
  if (!replyID) return;
  bool sent = false;
  {
    std::lock_guard guard(lock);
    // The erase is also the test: it tells a prompt's reply from an awaited one and forgets the id
    // in the same step.
    sent = sends_.erase(*replyID) > 0;
  }
  if (!sent) {
    waiting_->resume(*replyID, std::move(*parsed));
    return;
  }
  // sendText returned long before this reply, so a failure can reach the turn only through the
  // event queue. A success needs no action.
  if (const JSONValue* error = parsed->find("error"); error && !error->isNull()) {
    const std::string* message = stringMember(error, "message");
    pushError("session.send: " + (message ? *message : std::string("failed")));
  }
}

// Tool announcements and permission requests are used up here and never reach a turn; other events
// are queued.
void CopilotSession::routeEvent(const JSONValue& event) {
  const std::string* type = stringMember(&event, "type");
  if (type && *type == "external_tool.requested") {
    const JSONValue* data = event.find("data");
    const std::string* request = stringMember(data, "requestId");
    const std::string* call = stringMember(data, "toolCallId");
    if (!request || !call) return;
    std::optional<Early> ready;
    {
      std::lock_guard guard(lock);
      // A result and its announcement can come in either order. If the result for "c1" is already
      // in early_, it is taken and sent under the announced request id; otherwise the request id
      // waits in requests_. answer makes the opposite check under the same lock, so neither side
      // can miss the other.
      if (auto it = early_.find(*call); it != early_.end()) {
        ready = std::move(it->second);
        early_.erase(it);
      } else {
        requests_.insert_or_assign(*call, *request);
      }
    }
    if (ready) reply(*request, ready->content, ready->isError);
    return;
  }
  if (type && *type == "permission.requested") {
    const JSONValue* data = event.find("data");
    if (!data || !data->isObject()) return;
    // Only a literal true means that the request is settled and needs no answer; false or another
    // type goes on to the refusal.
    if (const JSONValue* hooked = data->find("resolvedByHook"); hooked && *hooked == JSONValue(true)) return;
    if (const std::string* request = stringMember(data, "requestId")) {
      notify("session.permissions.handlePendingPermissionRequest",
             JSONObject{{"requestId", *request},
                        {"result", JSONObject{{"kind", "reject"}}},
                        {"sessionId", sessionID_}});
    }
    return;
  }
  // The queue holds text, so the event is serialised here and parsed again by nextEvent.
  events_.push(event.jsonString());
}

}  // namespace quv
