/*
 * Answers JSON-RPC messages in the thread that calls request(): the method string picks one of
 * three branches, each wrapping its result together with the id of the request, and anything else
 * gets an error object. Tool descriptions come from a static list, while execution goes through
 * the shared tools instance. No handshake order is enforced: initialize returns constants and
 * leaves nothing behind for tools/call to check.
 */
#include "engine/localbus/local_bus_transport.h"

#include <utility>

namespace quv {

namespace {

JSONValue reply(const JSONValue& id, JSONValue result) {
  return JSONObject{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

JSONValue methodNotFound(const JSONValue& id) {
  return JSONObject{{"jsonrpc", "2.0"},
                    {"id", id},
                    {"error", JSONObject{{"code", -32601}, {"message", "method not found"}}}};
}

}  // namespace

LocalBusTransport::LocalBusTransport(std::shared_ptr<LocalBusTools> tools, Caller caller)
    : tools_(std::move(tools)), caller_(std::move(caller)) {}

std::expected<JSONValue, MCPFailure> LocalBusTransport::request(const JSONValue& message, std::stop_token,
                                                                const std::optional<std::string>& callingSession) {
  // A message that is not an object, or has no id, is answered with a null id. A missing or
  // non-string method becomes the empty string, matches no branch and so ends in the -32601 error.
  const JSONValue* given = message.isObject() ? message.find("id") : nullptr;
  const JSONValue id = given ? *given : JSONValue(nullptr);
  const JSONValue* methodValue = message.isObject() ? message.find("method") : nullptr;
  const std::string method = methodValue && methodValue->isString() ? *methodValue->asString() : std::string();

  if (method == "initialize") {
    return reply(id, JSONObject{{"protocolVersion", JSONValue(protocolVersion)},
                                {"capabilities", JSONObject{{"tools", JSONObject{}}}},
                                {"serverInfo", JSONObject{{"name", JSONValue(serverName)}, {"version", "1"}}}});
  }
  if (method == "tools/list") {
    JSONArray list;
    for (const MCPToolDefinition& tool : LocalBusTools::tools()) {
      list.push_back(JSONObject{{"name", tool.name}, {"description", tool.description}, {"inputSchema", tool.inputSchema}});
    }
    return reply(id, JSONObject{{"tools", std::move(list)}});
  }
  if (method == "tools/call") {
    // No isObject() check is needed here: method can only equal "tools/call" when message was an
    // object.
    const JSONValue* params = message.find("params");
    // Declared outside the if because params may point to it until the end of the branch.
    const JSONValue empty = JSONObject{};
    if (!params) params = &empty;
    // A missing or mistyped name stays empty and mistyped arguments become an empty object; both
    // are passed on, so tools_->call() decides what to make of them.
    std::string name;
    JSONValue arguments = JSONObject{};
    if (params->isObject()) {
      if (const JSONValue* n = params->find("name"); n && n->isString()) name = *n->asString();
      if (const JSONValue* a = params->find("arguments"); a && a->isObject()) arguments = *a;
    }
    // Invoking an empty std::function throws, so without a caller function the tools are called
    // with no session.
    const std::optional<BusSessionRef> ref = caller_ ? caller_(callingSession) : std::nullopt;
    auto answer = tools_->call(ref, name, arguments);
    // Two kinds of failure leave here differently: an MCPFailure is returned as the error of
    // request() with no JSON-RPC response, while a failure the tool itself reports travels in a
    // normal result with isError set.
    if (!answer) return std::unexpected(std::move(answer.error()));
    return reply(id, JSONObject{{"content", JSONArray{JSONObject{{"type", "text"}, {"text", answer->text}}}},
                                {"isError", answer->isError}});
  }
  return methodNotFound(id);
}

std::expected<void, MCPFailure> LocalBusTransport::notify(const JSONValue&, std::stop_token) { return {}; }

void LocalBusTransport::setProtocolVersion(std::string) {}

void LocalBusTransport::close() {}

}  // namespace quv
