// An in-memory MCP transport for tests: every request goes to a handler that plays the server, and every
// message, protocol version and close is recorded. `mcpServer` is a handler that answers the handshake,
// lists the given tools on one page and answers calls with a given function.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/mcp/mcp_transport.h"

namespace quv::test {

class ScriptedMCPTransport final : public MCPTransport {
 public:
  using Handler = std::function<std::expected<JSONValue, MCPFailure>(const JSONValue& message, std::stop_token stop)>;

  explicit ScriptedMCPTransport(Handler handler) : handler_(std::move(handler)) {}

  std::expected<JSONValue, MCPFailure> request(const JSONValue& message, std::stop_token stop,
                                               const std::optional<std::string>&) override {
    {
      std::lock_guard g(lock);
      sent_.push_back(message);
    }
    return handler_(message, stop);
  }
  std::expected<void, MCPFailure> notify(const JSONValue& message, std::stop_token) override {
    std::lock_guard g(lock);
    sent_.push_back(message);
    return {};
  }
  void setProtocolVersion(std::string version) override {
    std::lock_guard g(lock);
    versions_.push_back(std::move(version));
  }
  void close() override {
    if (onClose) onClose();
    std::lock_guard g(lock);
    ++closes_;
  }

  // Requests and notifications in the order they were handed over.
  std::vector<JSONValue> sent() const {
    std::lock_guard g(lock);
    return sent_;
  }
  // The "method" of each message sent.
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const JSONValue& m : sent()) out.push_back(m.find("method")->stringValue().value_or(""));
    return out;
  }
  std::vector<std::string> versions() const {
    std::lock_guard g(lock);
    return versions_;
  }
  int closes() const {
    std::lock_guard g(lock);
    return closes_;
  }

  std::function<void()> onClose;  // runs inside close(), before it is counted

 private:
  const Handler handler_;
  mutable std::mutex lock;
  std::vector<JSONValue> sent_;
  std::vector<std::string> versions_;
  int closes_ = 0;
};

inline JSONValue answerTo(const JSONValue& message, JSONValue result) {
  JSONObject out{{"jsonrpc", "2.0"}, {"result", std::move(result)}};
  if (const JSONValue* id = message.find("id")) out.emplace("id", *id);
  return out;
}

inline JSONValue errorTo(const JSONValue& message, JSONValue error) {
  JSONObject out{{"jsonrpc", "2.0"}, {"error", std::move(error)}};
  if (const JSONValue* id = message.find("id")) out.emplace("id", *id);
  return out;
}

inline JSONValue textResult(std::string text, bool isError = false) {
  JSONObject out{{"content", JSONArray{JSONObject{{"type", "text"}, {"text", std::move(text)}}}}};
  if (isError) out.emplace("isError", true);
  return out;
}

inline JSONValue toolNamed(std::string name) { return JSONObject{{"name", std::move(name)}}; }

using CallAnswer =
    std::function<std::expected<JSONValue, MCPFailure>(const std::string& tool, const JSONValue& arguments)>;

// Answers "initialize" (protocol version 2025-06-18), lists `tools` on one page and answers every
// "tools/call" with `call` (by default the text "<tool> ran").
inline ScriptedMCPTransport::Handler mcpServer(std::vector<JSONValue> tools, CallAnswer call = {}) {
  return [tools = std::move(tools), call = std::move(call)](const JSONValue& message,
                                                            std::stop_token) -> std::expected<JSONValue, MCPFailure> {
    const std::string method = message.find("method")->stringValue().value_or("");
    if (method == "initialize") return answerTo(message, JSONObject{{"protocolVersion", "2025-06-18"}});
    if (method == "tools/list") return answerTo(message, JSONObject{{"tools", JSONArray(tools)}});
    if (method == "tools/call") {
      const JSONValue& params = *message.find("params");
      const std::string tool = params.find("name")->stringValue().value_or("");
      if (!call) return answerTo(message, textResult(tool + " ran"));
      auto result = call(tool, *params.find("arguments"));
      if (!result) return std::unexpected(result.error());
      return answerTo(message, *result);
    }
    return errorTo(message, JSONObject{{"code", -32601}, {"message", "Method not found"}});
  };
}

// A server that never answers: each request waits until it is stopped, then fails as cancelled.
inline ScriptedMCPTransport::Handler silentServer() {
  return [](const JSONValue&, std::stop_token stop) -> std::expected<JSONValue, MCPFailure> {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock g(m);
    cv.wait(g, stop, [] { return false; });
    return std::unexpected(MCPFailure(ModelError(Cancellation{})));
  };
}

}  // namespace quv::test
