/*
 * Serves MCP endpoints, session presence and push streams over one HTTP server, on top of a shared
 * FakeDispatchService. handle() checks path and token, then passes the request to presence(),
 * push() or rpc(), whose tool calls go through call() to the service, the orchestrator channel or
 * bugAnswer(). Events flow the other way: callbacks from the service and the channel write event
 * text into the matching feeds of streams_. The lock guards this class's own state and is released
 * before the service is called or a feed is written to.
 */
#include "support/fake_dispatch_server.h"

#include <algorithm>
#include <utility>

namespace quv::test {

namespace {

constexpr std::string_view sessionHeader = "mcp-session-id";

// The id is echoed as the JSON value it came as, so a string id stays a string and a number stays
// a number, and the client can match the reply.
Response jsonRPC(const JSONValue& id, JSONValue result, HeaderList headers = {}) {
  Response response = Response::json(
      200, JSONValue(JSONObject{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}).jsonString());
  for (auto& header : headers) response.headers.push_back(std::move(header));
  return response;
}

// The HTTP status stays 200 because the failure belongs to the JSON-RPC layer, not to the
// transport.
Response rpcError(const JSONValue& id, int code, const std::string& message) {
  return Response::json(
      200, JSONValue(JSONObject{{"jsonrpc", "2.0"},
                                {"id", id},
                                {"error", JSONObject{{"code", code}, {"message", message}}}})
               .jsonString());
}

// The schemas are bare objects without properties, so a client learns nothing here about the
// arguments a tool takes.
JSONValue toolList(const std::vector<std::string>& names) {
  JSONArray tools;
  for (const std::string& name : names) {
    tools.push_back(JSONObject{{"name", name},
                               {"description", "The " + name + " tool."},
                               {"inputSchema", JSONObject{{"type", "object"}}}});
  }
  return JSONObject{{"tools", std::move(tools)}};
}

// A tool's own failure travels as an ordinary result with isError set; rpcError() is for calls
// that could not be carried out.
JSONValue toolResult(const MCPToolAnswer& answer) {
  return JSONObject{{"content", JSONArray{JSONObject{{"type", "text"}, {"text", answer.text}}}},
                    {"isError", answer.isError}};
}

// The error is JSON packed into the answer's text, and the final true marks it as a failed tool
// result.
MCPToolAnswer errorAnswer(const std::string& code, const std::string& message) {
  return {JSONValue(JSONObject{{"error", code}, {"message", message}}).jsonString(), true};
}

}  // namespace

FakeDispatchServer::FakeDispatchServer(std::shared_ptr<FakeDispatchService> service, std::string token)
    : service_(std::move(service)), token_(std::move(token)) {
  http_.setHandler([this](const RecordedRequest& request) { return handle(request); });
  // These callbacks capture this, which is why the destructor has to clear them.
  service_->onStored([this](const std::string& clientKind, const std::string& sessionID, const JSONObject& message) {
    stored(clientKind, sessionID, message);
  });
  orch_.onAnnounce([this](const std::string& sessionID, const std::string& id) {
    const std::string event =
        "event: orch.message.created\ndata: " + JSONValue(JSONObject{{"id", id}}).jsonString() + "\n\n";
    // The last argument limits the event to the orchestrator streams of that session; its other
    // streams get nothing.
    for (const auto& feed : streamsOf(std::string(FakeOrchChannel::clientKind), sessionID, true)) feed->push(event);
  });
}

FakeDispatchServer::~FakeDispatchServer() {
  // The service is shared and may outlive this server, so its callback is cleared before anything
  // is torn down. The streams are cut before the server stops, so that no open push response is
  // left waiting for more data.
  service_->onStored(nullptr);
  orch_.onAnnounce(nullptr);
  cutStreams();
  http_.stop();
}

std::vector<JSONValue> FakeDispatchServer::presenceEvents() const {
  std::lock_guard guard(lock);
  return presenceEvents_;
}

void FakeDispatchServer::scriptPresence(Response response) {
  std::lock_guard guard(lock);
  presenceScript_.push_back(std::move(response));
}

void FakeDispatchServer::scriptPush(Response response) {
  std::lock_guard guard(lock);
  pushScript_.push_back(std::move(response));
}

// An empty clientKind matches all sessions, and sessionID is then ignored. Without a value for
// orchestrator both kinds of stream match. The feeds are returned as shared pointers, so callers
// can write to them after the lock is released, even if the entry is removed meanwhile.
std::vector<std::shared_ptr<BodyFeed>> FakeDispatchServer::streamsOf(const std::string& clientKind,
                                                                    const std::string& sessionID,
                                                                    std::optional<bool> orchestrator) {
  std::lock_guard guard(lock);
  // Feeds that are no longer live are dropped here, on each call and whatever the filter, which
  // keeps reconnecting clients from piling up old entries.
  std::erase_if(streams_, [](const Stream& stream) { return !stream.feed->live(); });
  std::vector<std::shared_ptr<BodyFeed>> out;
  for (const Stream& stream : streams_) {
    if (!clientKind.empty() && (stream.clientKind != clientKind || stream.sessionID != sessionID)) continue;
    if (orchestrator && stream.orchestrator != *orchestrator) continue;
    out.push_back(stream.feed);
  }
  return out;
}

std::size_t FakeDispatchServer::openStreams() const {
  std::lock_guard guard(lock);
  // Counts instead of taking the size, because a dead feed stays in streams_ until the next
  // streamsOf() call.
  return static_cast<std::size_t>(
      std::count_if(streams_.begin(), streams_.end(), [](const Stream& stream) { return stream.feed->live(); }));
}

bool FakeDispatchServer::waitForStreams(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (openStreams() < count) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // openStreams() takes the lock itself, so it must not be held around the loop condition. A
    // stream that opens between that check and this wait is not noticed through the signal, and
    // the 10ms limit makes the loop look again.
    std::unique_lock guard(lock);
    streamsChanged_.wait_for(guard, 10ms);
  }
  return true;
}

bool FakeDispatchServer::waitForStreamsOpened(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock guard(lock);
  // push() raises opened_ per stream and the count does not fall when one ends, so this can wait
  // for a reconnect: after open, cut and open again, a count of 2 is reached while one stream is
  // live.
  return streamsChanged_.wait_for(guard, timeout, [&] { return opened_ >= count; });
}

// The empty names select all live streams, whatever their session or kind.
void FakeDispatchServer::pushRaw(const std::string& bytes) { pushRaw("", "", bytes); }

void FakeDispatchServer::pushRaw(const std::string& clientKind, const std::string& sessionID,
                                 const std::string& bytes) {
  for (const auto& feed : streamsOf(clientKind, sessionID)) feed->push(bytes);
}

void FakeDispatchServer::cutStreams() {
  for (const auto& feed : streamsOf("", "")) feed->cut();
}

// Reduces a stored message to what a push event may show: content and keys are removed, and
// encryption is reported by its suite name alone. For example
// {"id":"m1","title":"t","enc":{"suite":"s"}} becomes {"id":"m1","e2e":{"suite":"s"}}.
JSONObject FakeDispatchServer::createdEvent(const JSONObject& stored) {
  JSONObject data = stored;
  for (const char* key : {"enc", "from_keys", "title", "body", "links"}) data.erase(key);
  if (auto enc = stored.find("enc"); enc != stored.end()) {
    const JSONValue* suite = enc->second.find("suite");
    // A suite that is missing, empty or not a string leaves "e2e" out altogether.
    if (suite && suite->asString() && !suite->asString()->empty()) data["e2e"] = JSONObject{{"suite", *suite}};
  }
  return data;
}

void FakeDispatchServer::stored(const std::string& clientKind, const std::string& sessionID,
                                const JSONObject& message) {
  const JSONObject data = createdEvent(message);
  const std::string device = "event: message.created\ndata: " + JSONValue(data).jsonString() + "\n\n";
  // One stored message produces two events: device streams get the reduced message, and the
  // session's orchestrator streams get just the id.
  for (const auto& feed : streamsOf(clientKind, sessionID, false)) feed->push(device);
  const auto id = message.find("id");
  const std::string orch = "event: orch.message.created\ndata: " +
                           JSONValue(JSONObject{{"id", id == message.end() ? JSONValue("") : id->second}}).jsonString() +
                           "\n\n";
  for (const auto& feed : streamsOf(clientKind, sessionID, true)) feed->push(orch);
}

Response FakeDispatchServer::presence(const RecordedRequest& request) {
  if (request.method != "POST") return Response::text(405, "method not allowed");
  auto event = JSONValue::parse(request.body);
  if (!event || !event->isObject()) return Response::json(400, R"({"error":"bad_request"})");
  {
    std::lock_guard guard(lock);
    // Recorded before the script and the field checks, so presenceEvents() also shows events that
    // were then refused, as long as the body was a JSON object.
    presenceEvents_.push_back(*event);
    if (!presenceScript_.empty()) {
      // A scripted response replaces the whole effect of the event: the service is not told that
      // the session appeared, changed or ended.
      Response scripted = std::move(presenceScript_.front());
      presenceScript_.pop_front();
      return scripted;
    }
  }
  // A member that is not a string reads as empty, so the check below treats it like a missing one.
  auto text = [&](std::string_view key) {
    const JSONValue* member = event->find(key);
    return member && member->asString() ? *member->asString() : std::string();
  };
  const std::string kind = text("event");
  const std::string clientKind = text("client_kind");
  const std::string sessionID = text("session_id");
  if (clientKind.empty() || sessionID.empty() || text("device_id").empty()) {
    return Response::json(400, R"({"error":"bad_request","message":"client_kind, session_id and device_id are required"})");
  }
  if (kind == "end") {
    // The session is removed from the service before its streams hear of the end, so a client that
    // reacts at once finds it already gone.
    service_->removeSession(clientKind, sessionID);
    // No orchestrator filter is given, so both kinds of stream get the closing event and are
    // ended.
    for (const auto& feed : streamsOf(clientKind, sessionID)) {
      feed->push("event: session.ended\ndata: {}\n\n");
      feed->end();
    }
    return Response::json(200, "{}");
  }
  if (kind != "heartbeat" && kind != "rotate") return Response::json(400, R"({"error":"unknown_event"})");
  // A rotation first drops the previous session, then goes on like a heartbeat and announces the
  // new one.
  if (kind == "rotate") service_->removeSession(clientKind, text("previous_session_id"));
  const JSONValue* workspace = event->find("workspace");
  const JSONValue* workspaceName = workspace ? workspace->find("name") : nullptr;
  const JSONValue* keys = event->find("e2e");
  // Without "e2e" the keys are passed as nullopt, which keeps "no keys" apart from an empty value.
  // A workspace without a string name gives an empty name.
  service_->present({clientKind, sessionID, text("agent"),
                     workspaceName && workspaceName->asString() ? *workspaceName->asString() : std::string(),
                     text("device_id"), keys ? std::optional<JSONValue>(*keys) : std::nullopt});
  // Asked after present(), so the count belongs to the session as it was just announced.
  return Response::json(200, JSONValue(JSONObject{{"unread", service_->unread(clientKind, sessionID)}}).jsonString());
}

Response FakeDispatchServer::push(const RecordedRequest& request, bool orchestrator) {
  if (request.method != "GET") return Response::text(405, "method not allowed");
  {
    std::lock_guard guard(lock);
    // Scripted responses come before the header and session checks, and a request answered this
    // way does not count as an opened stream.
    if (!pushScript_.empty()) {
      Response scripted = std::move(pushScript_.front());
      pushScript_.pop_front();
      return scripted;
    }
  }
  const auto clientKind = request.header("X-Dispatch-Client-Kind");
  const auto sessionID = request.header("X-Dispatch-Session-Id");
  if (!clientKind || !sessionID || clientKind->empty() || sessionID->empty()) {
    return Response::json(400, R"({"error":"no_session","message":"X-Dispatch-Client-Kind and X-Dispatch-Session-Id are required"})");
  }
  // A session the service does not report as active is refused with 409, so a client has to
  // announce itself through presence first.
  if (!service_->isActive(*clientKind, *sessionID)) {
    return Response::json(409, R"({"error":"inactive_session"})");
  }
  auto feed = std::make_shared<BodyFeed>();
  // Written before the feed joins streams_, so this comment line is sure to come ahead of any
  // event another thread pushes.
  feed->push(": connected\n\n");
  {
    std::lock_guard guard(lock);
    // The entry and the counter change under one lock, so a waiting test does not see one without
    // the other.
    streams_.push_back({*clientKind, *sessionID, orchestrator, feed});
    ++opened_;
  }
  streamsChanged_.notify_all();
  // The body is a live feed whose length is not known in advance, hence the chunked framing.
  return Response{200, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}}, {Feed{feed}},
                  Framing::chunked};
}

const std::vector<std::string>& FakeDispatchServer::dispatchTools() {
  // This list is what tools/list reports. call() does not check names against it but passes them
  // on to the service.
  static const std::vector<std::string> names{"dispatch_inbox",
                                              "dispatch_read",
                                              "dispatch_sessions",
                                              "dispatch_send",
                                              "dispatch_workgroups",
                                              "dispatch_workgroup_create",
                                              "dispatch_workgroup_add",
                                              "dispatch_workgroup_remove",
                                              "dispatch_workgroup_leave"};
  return names;
}

const std::vector<std::string>& FakeDispatchServer::bugTools() {
  static const std::vector<std::string> names{"bug_report", "bug_mine"};
  return names;
}

// Answers are queued per tool and used in the order they were added, one per call.
void FakeDispatchServer::scriptBug(const std::string& tool, MCPToolAnswer answer) {
  std::lock_guard guard(lock);
  bugScripts_[tool].push_back(std::move(answer));
}

std::vector<JSONValue> FakeDispatchServer::bugCalls(const std::string& tool) const {
  std::lock_guard guard(lock);
  auto found = bugCalls_.find(tool);
  // A tool that was not called gives an empty list.
  return found == bugCalls_.end() ? std::vector<JSONValue>() : found->second;
}

void FakeDispatchServer::addBug(JSONObject item) {
  std::lock_guard guard(lock);
  bugs_.push_back(std::move(item));
}

void FakeDispatchServer::acceptOnly(std::string token) {
  std::lock_guard guard(lock);
  // Takes the place of the constructor's token from the next request on. Streams that are already
  // open stay open, since the token is checked when a request arrives.
  renewed_ = std::move(token);
}

Response FakeDispatchServer::handle(const RecordedRequest& request) {
  // The query and trailing slashes are dropped, so "/mcp/?x=1" is treated as "/mcp".
  std::string path = request.target.substr(0, request.target.find('?'));
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  const bool streams = path == "/v1/push" || path == "/v1/orch/push";
  // Unknown paths are refused before the token is checked, so a 401 means that the path itself was
  // right.
  if (path != "/mcp" && path != "/mcp/bugs" && path != "/mcp/orch" && path != "/v1/presence" && !streams) {
    return Response::text(404, "not found");
  }
  std::string accepted = token_;
  {
    std::lock_guard guard(lock);
    if (renewed_) accepted = *renewed_;
  }
  // A missing header is an empty optional and compares unequal to the expected text, so it is
  // refused like a wrong token.
  if (request.header("Authorization") != "Bearer " + accepted) {
    return Response::json(401, R"({"error":"unauthorized","message":"a valid bearer token is required"})");
  }
  if (path == "/v1/presence") return presence(request);
  if (streams) return push(request, path == "/v1/orch/push");
  if (request.method == "DELETE") {
    std::lock_guard guard(lock);
    // Ending an unknown session, or sending no session header, erases nothing and is still
    // answered with 200.
    sessions_.erase(request.header(sessionHeader).value_or(""));
    return Response::text(200, "");
  }
  if (request.method != "POST") return Response::text(405, "method not allowed");
  return rpc(request, path == "/mcp/bugs" ? Endpoint::bugs : path == "/mcp/orch" ? Endpoint::orch : Endpoint::dispatch);
}

Response FakeDispatchServer::rpc(const RecordedRequest& request, Endpoint endpoint) {
  const bool bugs = endpoint == Endpoint::bugs;
  auto message = JSONValue::parse(request.body);
  if (!message || !message->isObject()) return Response::json(400, R"({"error":"bad_request"})");
  const std::string method = message->find("method") && message->find("method")->isString()
                                 ? *message->find("method")->asString()
                                 : std::string();
  const JSONValue* id = message->find("id");
  // Messages without an id expect no reply, so they are accepted before the method or session is
  // looked at and have no effect.
  if (!id) return Response::text(202, "");  // a notification

  if (method == "initialize") {
    std::string session;
    {
      std::lock_guard guard(lock);
      // The number is raised first, so the first session is "mcp-session-1". The client gets it in
      // the response header and must send it with later requests.
      session = "mcp-session-" + std::to_string(++lastSession_);
      sessions_.insert(session);
    }
    const JSONValue* params = message->find("params");
    const JSONValue* version = params ? params->find("protocolVersion") : nullptr;
    // The client's protocol version is echoed back, so the handshake does not fail over versions;
    // the fixed one is used when none is sent as a string.
    return jsonRPC(*id,
                   JSONObject{{"protocolVersion", version && version->isString() ? *version : JSONValue("2025-06-18")},
                              {"capabilities", JSONObject{{"tools", JSONObject{}}}},
                              {"serverInfo", JSONObject{{"name", bugs                            ? "fake-bugs"
                                                                : endpoint == Endpoint::orch ? "fake-orch"
                                                                                             : "fake-dispatch"},
                                                        {"version", "1.0.0"}}}},
                   {{std::string(sessionHeader), session}});
  }
  const auto given = request.header(sessionHeader);
  if (!given) return Response::json(400, R"({"error":"no_session","message":"mcp-session-id is required"})");
  {
    std::lock_guard guard(lock);
    // The three MCP endpoints share one set of sessions, so an id obtained at "/mcp" is also known
    // at "/mcp/bugs". In MCP a 404 for a session id tells the client to initialize again.
    if (!sessions_.contains(*given)) return Response::json(404, R"({"error":"unknown_session"})");
  }
  if (method == "ping") return jsonRPC(*id, JSONObject{});
  if (method == "tools/list") {
    return jsonRPC(*id, toolList(bugs                         ? bugTools()
                                 : endpoint == Endpoint::orch ? FakeOrchChannel::tools()
                                                              : dispatchTools()));
  }
  if (method == "tools/call") {
    const JSONValue* params = message->find("params");
    std::string failure;
    JSONValue result = call(request, endpoint, params ? *params : JSONValue(), failure);
    // call() reports trouble through failure: when it is filled in, the returned value is dropped
    // and the client gets a JSON-RPC error, not a tool result.
    if (!failure.empty()) return rpcError(*id, -32603, failure);
    return jsonRPC(*id, std::move(result));
  }
  return rpcError(*id, -32601, "Method not found: " + method);
}

JSONValue FakeDispatchServer::call(const RecordedRequest& request, Endpoint endpoint, const JSONValue& params,
                                   std::string& failure) {
  const JSONValue* name = params.find("name");
  const std::string tool = name && name->isString() ? *name->asString() : std::string();
  const JSONValue* given = params.find("arguments");
  // Missing arguments become an empty object, so the handlers below can look up members without a
  // special case.
  const JSONValue arguments = given ? *given : JSONValue(JSONObject{});
  // Handled before the session headers are read, because the bug tools do not depend on a session.
  if (endpoint == Endpoint::bugs) return toolResult(bugAnswer(tool, arguments));

  const auto clientKind = request.header("X-Dispatch-Client-Kind");
  const auto sessionID = request.header("X-Dispatch-Session-Id");
  if (endpoint == Endpoint::orch) {
    // Absent headers reach the channel as empty strings, while the dispatch tools below answer
    // "no_session" themselves.
    return toolResult(orch_.answer(clientKind.value_or(""), sessionID.value_or(""), tool, arguments));
  }
  if (!clientKind || !sessionID || clientKind->empty() || sessionID->empty()) {
    return toolResult(errorAnswer("no_session", "X-Dispatch-Client-Kind and X-Dispatch-Session-Id are required"));
  }
  // forward() returns a function bound to this session, which is called at once with the tool and
  // its arguments.
  auto answered = service_->forward(*clientKind, *sessionID)(tool, arguments);
  if (!answered) {  // a scripted failure of the call itself
    const MCPError* error = answered.error().mcp();
    // The text of a Closed error becomes the message the client sees; other errors are reported
    // simply as "failed".
    const auto* closed = error ? std::get_if<MCPError::Closed>(&error->value) : nullptr;
    failure = closed ? closed->text : std::string("failed");
    return {};
  }
  return toolResult(*answered);
}

MCPToolAnswer FakeDispatchServer::bugAnswer(const std::string& tool, const JSONValue& arguments) {
  std::lock_guard guard(lock);
  // Recorded before an answer is chosen, so bugCalls() includes scripted calls and calls to
  // unknown tools.
  bugCalls_[tool].push_back(arguments);
  // A scripted answer bypasses the built-in behavior: a scripted "bug_report" adds nothing to the
  // list that "bug_mine" returns. Once the queue is empty the built-in answers apply again.
  if (auto queue = bugScripts_.find(tool); queue != bugScripts_.end() && !queue->second.empty()) {
    MCPToolAnswer next = std::move(queue->second.front());
    queue->second.pop_front();
    return next;
  }
  if (tool == "bug_mine") {
    JSONArray list;
    for (const JSONObject& bug : bugs_) list.push_back(bug);
    return {JSONValue(JSONObject{{"bugs", std::move(list)}}).jsonString(), false};
  }
  if (tool == "bug_report") {
    const JSONValue* images = arguments.find("images");
    // The id comes from the length of the list, entries from addBug() included: after two of
    // those, the first report is "bug-3". Missing members get defaults, and of the images just
    // their number is kept.
    JSONObject item{{"id", "bug-" + std::to_string(bugs_.size() + 1)},
                    {"kind", arguments.find("kind") ? *arguments.find("kind") : JSONValue("bug")},
                    {"product", arguments.find("product") ? *arguments.find("product") : JSONValue("")},
                    {"title", arguments.find("title") ? *arguments.find("title") : JSONValue("")},
                    {"status", "open"},
                    {"image_count", images && images->isArray() ? images->asArray()->size() : 0u},
                    {"created_at", "2026-01-02T03:04:05Z"}};
    // The list gets a copy first, because the next line moves the item into the answer.
    bugs_.push_back(item);
    return {JSONValue(std::move(item)).jsonString(), false};
  }
  return errorAnswer("unknown_tool", "no tool " + tool);
}

}  // namespace quv::test
