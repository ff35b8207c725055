/*
 * Speaks JSON-RPC over a transport that moves whole messages. connect comes before the tool calls:
 * it shakes hands, passes the server's protocol version to the transport and gathers the tool
 * list. A tool call goes from callTool through callOnce and the run hook to rawCallTool, and both
 * paths meet in call, which numbers the message and unpacks the answer. JSON-RPC errors come back
 * as failures, while an error a tool reports itself is an ordinary answer with its flag set.
 */
#include "engine/mcp/mcp_connection.h"

#include <utility>

namespace quv {

namespace {

// The answer's "error" member as an MCPError: a whole-number code (else 0) and a string message (else
// "error").
MCPError rpcError(const JSONValue& error) {
  std::int64_t code = 0;
  std::string message = "error";
  if (error.isObject()) {
    if (const JSONValue* c = error.find("code")) code = c->intValue().value_or(0);
    if (const JSONValue* m = error.find("message"); m && m->isString()) message = *m->asString();
  }
  return MCPError::rpc(code, std::move(message));
}

// The server's words for a session it no longer counts as active, as a JSON error body writes them.
constexpr std::string_view inactiveSession = "\"inactive_session\"";

// Looks for the word with its JSON quotes, so prose that merely mentions inactive_session does not
// count. A successful answer counts only with its error flag set; for a failure the describe text
// is searched, which for an HTTP error holds the server's body.
bool reportsInactive(const MCPCallFilter::Result& result) {
  if (result) return result->isError && result->text.find(inactiveSession) != std::string::npos;
  return result.error().describe().find(inactiveSession) != std::string::npos;
}

}  // namespace

MCPConnection::MCPConnection(std::string server, std::shared_ptr<MCPTransport> transport,
                             std::shared_ptr<MCPCallFilter> filter)
    : server_(std::move(server)), transport_(std::move(transport)), filter_(std::move(filter)) {}

std::expected<JSONValue, MCPFailure> MCPConnection::call(std::string_view method, JSONValue params,
                                                         std::stop_token stop,
                                                         const std::optional<std::string>& callingSession) {
  // fetch_add returns the value before the addition, so the first id is 1, and overlapping calls
  // get different ids without a lock.
  const std::int64_t id = nextID_.fetch_add(1) + 1;
  JSONObject message{{"jsonrpc", "2.0"},
                     {"id", JSONValue(static_cast<long long>(id))},
                     {"method", JSONValue(method)},
                     {"params", std::move(params)}};
  auto answer = transport_->request(message, stop, callingSession);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (answer->isObject()) {
    // The error member is looked at first, so an answer that holds both counts as failed. One with
    // neither gives an empty object, which the readers take as no tools or an empty text.
    if (const JSONValue* error = answer->find("error")) return std::unexpected(MCPFailure(rpcError(*error)));
    if (const JSONValue* result = answer->find("result")) return *result;
  }
  return JSONObject{};
}

std::vector<MCPToolDefinition> MCPConnection::readToolPage(const JSONValue& result) {
  std::vector<MCPToolDefinition> out;
  const JSONValue* tools = result.find("tools");
  const JSONArray* list = tools ? tools->asArray() : nullptr;
  if (!list) return out;
  for (const JSONValue& tool : *list) {
    const JSONValue* name = tool.find("name");
    if (!name || !name->isString() || name->asString()->empty()) continue;
    MCPToolDefinition definition{.name = *name->asString()};
    if (const JSONValue* description = tool.find("description"); description && description->isString()) {
      definition.description = *description->asString();
    }
    if (const JSONValue* schema = tool.find("inputSchema")) definition.inputSchema = *schema;
    out.push_back(std::move(definition));
  }
  return out;
}

std::expected<std::vector<MCPToolDefinition>, MCPFailure> MCPConnection::connect(std::string_view clientName,
                                                                                 std::string_view clientVersion,
                                                                                 std::stop_token stop) {
  auto hello = call(
      "initialize",
      JSONObject{{"protocolVersion", JSONValue(protocolVersion)},
                 {"capabilities", JSONObject{}},
                 {"clientInfo", JSONObject{{"name", JSONValue(clientName)}, {"version", JSONValue(clientVersion)}}}},
      stop);
  if (!hello) return std::unexpected(std::move(hello.error()));
  if (const JSONValue* version = hello->find("protocolVersion"); version && version->isString()) {
    // Set before the next message goes out, so that the notification and what follows it can
    // already carry the version the server chose.
    transport_->setProtocolVersion(*version->asString());
  }
  auto initialized = transport_->notify(JSONObject{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}}, stop);
  if (!initialized) return std::unexpected(std::move(initialized.error()));

  std::vector<MCPToolDefinition> definitions;
  JSONObject params;
  for (std::size_t requests = 1;; ++requests) {
    auto page = call("tools/list", params, stop);
    if (!page) return std::unexpected(std::move(page.error()));
    for (MCPToolDefinition& definition : readToolPage(*page)) definitions.push_back(std::move(definition));
    const JSONValue* cursor = page->find("nextCursor");
    // The bound ends the loop even if a server hands out cursors for ever: after request 100 the
    // cursor is ignored and the tools read so far count as the whole list.
    if (!cursor || !cursor->isString() || cursor->asString()->empty() || requests >= maxListRequests) break;
    params.insert_or_assign("cursor", *cursor);
  }
  return definitions;
}

MCPToolAnswer MCPConnection::readToolResult(const JSONValue& result) {
  MCPToolAnswer answer;
  if (!result.isObject()) return answer;
  if (const JSONValue* content = result.find("content"); content && content->isArray()) {
    for (const JSONValue& block : *content->asArray()) {
      const JSONValue* type = block.find("type");
      if (!type || type->asString() == nullptr || *type->asString() != "text") continue;
      if (const JSONValue* text = block.find("text"); text && text->isString()) answer.text += *text->asString();
    }
  }
  if (const JSONValue* isError = result.find("isError"); isError && isError->isBool())
    answer.isError = *isError->asBool();
  return answer;
}

MCPCallFilter::Result MCPConnection::rawCallTool(const std::string& tool, const JSONValue& arguments,
                                                 std::stop_token stop,
                                                 const std::optional<std::string>& callingSession) {
  auto result = call("tools/call", JSONObject{{"name", tool}, {"arguments", arguments}}, stop, callingSession);
  if (!result) return std::unexpected(std::move(result.error()));
  return readToolResult(*result);
}

MCPCallFilter::Result MCPConnection::callOnce(const std::string& tool, const JSONValue& arguments,
                                              const MCPCallScope& scope) {
  // The hook is copied out once, so replacing it in the filter does not touch a call already under
  // way.
  MCPCallFilter::RunHook hook = filter_ ? filter_->current() : nullptr;
  if (!hook) return rawCallTool(tool, arguments, scope.stop, scope.callingSession);
  // The scope is captured by value but the connection by its bare pointer, so a hook must not use
  // forward after the connection is gone.
  const MCPCallFilter::Forward forward = [this, scope](const std::string& name, const JSONValue& args) {
    return rawCallTool(name, args, scope.stop, scope.callingSession);
  };
  return hook(tool, arguments, forward, scope);
}

MCPCallFilter::Result MCPConnection::callTool(const std::string& tool, const JSONValue& arguments,
                                              const MCPCallScope& scope) {
  // Both calls go through the run hook, which is read anew for each. The inactive hook is fetched
  // before the first call, so one set while that call runs is not told.
  MCPCallFilter::InactiveHook inactive = filter_ ? filter_->onInactive() : nullptr;
  if (!inactive) return callOnce(tool, arguments, scope);
  MCPCallFilter::Result first = callOnce(tool, arguments, scope);
  if (!reportsInactive(first) || scope.stop.stop_requested()) return first;
  inactive(scope.callingSession, scope.stop);
  // This answer is returned as it is, even if it reports the session inactive again, so there is
  // no endless repeating.
  return callOnce(tool, arguments, scope);
}

void MCPConnection::close() { transport_->close(); }

}  // namespace quv
