/*
 * Answers JSON-RPC over HTTP on a loopback socket, with one detached thread that accepts and one
 * more per connection. start binds and launches acceptLoop, which enters each socket in clients_
 * and passes it to serve; serve reads a request, has respond check the token and route it to
 * handle, then writes the answer. The threads keep weak pointers and take a strong one only for a
 * step or an answer, so they do not keep an idle bridge alive. The mutex makes close, the deadline
 * check and the threads agree on which connections still count.
 */
#include "engine/agentcli/mcp_bridge.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "engine/base/ids.h"
#include "engine/base/text.h"

namespace quv {

namespace {

constexpr int kBacklog = 16;
// The longest the accept loop sleeps, so a closed bridge or an overdue connection is noticed
// without a new connection arriving.
constexpr int kAcceptPollMillis = 200;
constexpr std::string_view kDefaultProtocol = "2025-06-18";
constexpr std::string_view kErrorPrefix = "claude wrapper: MCP bridge: ";

// Linux takes at most 15 characters and refuses longer names; "quv-mcp-bridge" has 14. The result
// is ignored, as the name only helps when looking at threads.
void nameThisThread(const char* name) { ::pthread_setname_np(::pthread_self(), name); }

JSONValue rpcError(const JSONValue& id, int code, std::string message) {
  return JSONObject{{"jsonrpc", "2.0"},
                    {"id", id},
                    {"error", JSONObject{{"code", code}, {"message", std::move(message)}}}};
}

JSONValue rpcResult(const JSONValue& id, JSONValue result) {
  return JSONObject{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

}  // namespace

MCPBridge::MCPBridge(std::vector<ToolSpec> tools, Handler handler, std::shared_ptr<Clock> clock)
    : token_(ids::randomHex(32)), handler_(std::move(handler)), clock_(std::move(clock)), tools_(std::move(tools)) {}

MCPBridge::~MCPBridge() { close(); }

std::expected<std::shared_ptr<MCPBridge>, MCPBridge::BridgeError> MCPBridge::start(std::vector<ToolSpec> tools,
                                                                                   Handler handler,
                                                                                   std::shared_ptr<Clock> clock) {
  // A write to a connection the peer has closed then fails instead of ending this process.
  ::signal(SIGPIPE, SIG_IGN);
  // The constructor is private, which std::make_shared cannot reach.
  auto bridge =
      std::shared_ptr<MCPBridge>(new MCPBridge(std::move(tools), std::move(handler), std::move(clock)));

  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    return std::unexpected(BridgeError{std::string(kErrorPrefix) + "socket failed (" + std::to_string(errno) + ")"});
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the system choose; getsockname below reads back the choice.
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, kBacklog) != 0) {
    // Saved before closing the socket, which may overwrite errno.
    const int code = errno;
    ::close(listener);
    return std::unexpected(
        BridgeError{std::string(kErrorPrefix) + "bind on 127.0.0.1 failed (" + std::to_string(code) + ")"});
  }
  socklen_t length = sizeof address;
  if (::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    const int code = errno;
    ::close(listener);
    return std::unexpected(
        BridgeError{std::string(kErrorPrefix) + "bind on 127.0.0.1 failed (" + std::to_string(code) + ")"});
  }
  bridge->port_ = ntohs(address.sin_port);
  // Set only once nothing can fail any more: on the error paths it is still -1, so the destructor
  // does not touch a descriptor already closed there. The thread starts afterwards, and port_
  // never changes again, so port() needs no lock.
  bridge->listener_ = listener;
  // A strong pointer here would keep the bridge alive for as long as the loop runs, and the
  // destructor that ends the loop would never come.
  std::thread(acceptLoop, std::weak_ptr<MCPBridge>(bridge), listener).detach();
  return bridge;
}

std::vector<ToolSpec> MCPBridge::tools() const {
  std::lock_guard guard(lock);
  return tools_;
}

bool MCPBridge::isClosed() const {
  std::lock_guard guard(lock);
  return closed_;
}

void MCPBridge::close() {
  // Sockets are shut down, never closed, here: the thread that owns each closes it once it has left it,
  // so no descriptor number is reused under a thread still waiting on it.
  std::lock_guard guard(lock);
  if (closed_) return;
  closed_ = true;
  for (const auto& [socket, client] : clients_) ::shutdown(socket, SHUT_RDWR);
  clients_.clear();
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
}

void MCPBridge::acceptLoop(std::weak_ptr<MCPBridge> weak, int listener) {
  nameThisThread("quv-mcp-bridge");
  while (true) {
    {
      auto bridge = weak.lock();
      if (!bridge) break;
      // Declared after the strong pointer, so the mutex is released before that pointer, possibly
      // the last one, can destroy the bridge.
      std::lock_guard guard(bridge->lock);
      if (bridge->closed_) break;
      // Once a round: the connections past their head deadline go.
      bridge->reapLocked(bridge->clock_->monotonic());
    }
    pollfd ready{listener, POLLIN, 0};
    if (::poll(&ready, 1, kAcceptPollMillis) <= 0) continue;
    int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // Once close has shut the listener down, accepting fails and the loop returns to the top,
    // where closed_ ends it.
    if (socket < 0) continue;
    auto bridge = weak.lock();
    if (!bridge) {
      ::close(socket);
      break;
    }
    {
      std::lock_guard guard(bridge->lock);
      // The bridge may have closed during the wait. Checking under the same lock as the insertion
      // below means close either sees this socket in clients_ or it is dropped here.
      if (bridge->closed_) {
        ::close(socket);
        break;
      }
      // Overdue connections go first, so they do not count against the limit.
      bridge->reapLocked(bridge->clock_->monotonic());
      if (!bridge->makeRoomLocked()) {
        ::close(socket);
        continue;
      }
      // Entered before its thread starts, so authenticated() can find it. The counter gives the
      // age, since the map is sorted by socket number and two clock readings may be equal.
      bridge->clients_.emplace(socket, Client{bridge->clock_->monotonic(), ++bridge->accepted_, false});
    }
    std::thread(serve, weak, socket).detach();
  }
  ::close(listener);
}

void MCPBridge::serve(std::weak_ptr<MCPBridge> weak, int socket) {
  nameThisThread("quv-mcp-conn");
  std::string buffer;
  while (true) {
    if (auto bridge = weak.lock(); !bridge || bridge->isClosed()) break;
    // No strong pointer is held while waiting for the peer. The buffer outlives the request, so
    // bytes left in it are there for the next one.
    auto request = bridge_http::readRequest(socket, buffer);
    if (!request) break;
    std::string bytes;
    {
      auto bridge = weak.lock();
      if (!bridge) break;
      // Marked before the answer is made: a tool call may outlast the head deadline, and the
      // accept loop would otherwise cut the connection off in the middle of it.
      if (bridge->authorised(*request)) bridge->authenticated(socket);
      Response answer = bridge->respond(*request);
      bytes = bridge_http::response(answer.status, answer.body, answer.headers);
    }
    // The strong pointer is gone by now, so a peer that reads slowly does not hold up the bridge's
    // destruction.
    if (!bridge_http::writeAll(socket, bytes)) break;
  }
  if (auto bridge = weak.lock()) {
    std::lock_guard guard(bridge->lock);
    // The entry must go before the descriptor is closed. Once closed, its number can come back
    // from accept4, and a late erase would remove the new connection's entry.
    bridge->clients_.erase(socket);
  }
  ::close(socket);
}

void MCPBridge::reapLocked(MonoTime now) {
  // Shut down, not closed: the connection's own thread closes its socket once it has left it.
  for (auto it = clients_.begin(); it != clients_.end();) {
    // With the deadline of 5 s, a connection accepted at 10 s goes at the first check from 15 s
    // on; one that has shown the token is exempt for good.
    if (!it->second.authenticated && now - it->second.accepted >= kHeadDeadline) {
      ::shutdown(it->first, SHUT_RDWR);
      it = clients_.erase(it);
    } else {
      ++it;
    }
  }
}

bool MCPBridge::makeRoomLocked() {
  if (clients_.size() < kMaxConnections) return true;
  auto oldest = clients_.end();
  for (auto it = clients_.begin(); it != clients_.end(); ++it) {
    // If the connections with order 3, 5 and 9 are open and only 3 has shown the token, 5 is the
    // one to go.
    if (!it->second.authenticated && (oldest == clients_.end() || it->second.order < oldest->second.order)) {
      oldest = it;
    }
  }
  if (oldest == clients_.end()) return false;
  ::shutdown(oldest->first, SHUT_RDWR);
  clients_.erase(oldest);
  return true;
}

void MCPBridge::authenticated(int socket) {
  std::lock_guard guard(lock);
  // A connection already ended for its deadline stays ended.
  if (auto found = clients_.find(socket); found != clients_.end()) found->second.authenticated = true;
}

bool MCPBridge::authorised(const bridge_http::Request& request) const {
  auto found = request.headers.find("authorization");
  if (found == request.headers.end()) return false;
  // Compared in constant time, so that the duration does not tell how much of the token matched.
  return ids::equalInConstantTime(found->second, "Bearer " + token_);
}

MCPBridge::Response MCPBridge::respond(const bridge_http::Request& request) const {
  // The token comes before everything else, so the method and body of an unauthorised request have
  // no effect.
  if (!authorised(request)) return {401, {}, {}};
  if (request.method == "DELETE") return {200, {}, {}};
  if (request.method != "POST") return {405, {}, {{"Allow", "POST"}}};
  auto parsed = JSONValue::parse(text::repairUTF8(request.body));
  // The id is null because it cannot be known from a body that does not parse.
  if (!parsed) return {400, rpcError(nullptr, -32700, "parse error").jsonString(), {}};
  if (const JSONObject* message = parsed->asObject()) {
    auto id = message->find("id");
    // A message without an id, or with a null one, expects no reply: it falls through to 202 and
    // nothing is run. With an id but no method, the empty name ends in "method not found".
    if (id != message->end() && !id->second.isNull()) {
      const JSONValue* method = parsed->find("method");
      const std::string name = method && method->isString() ? *method->asString() : std::string();
      return {200, handle(id->second, name, parsed->find("params")).jsonString(), {}};
    }
  }
  return {202, {}, {}};
}

JSONValue MCPBridge::handle(const JSONValue& id, std::string_view method, const JSONValue* params) const {
  if (method == "initialize") {
    // The client's own protocol version is echoed back whatever it is; the default serves only
    // when none was sent.
    const JSONValue* asked = params && params->isObject() ? params->find("protocolVersion") : nullptr;
    return rpcResult(id, JSONObject{{"protocolVersion", asked ? *asked : JSONValue(kDefaultProtocol)},
                                    {"capabilities", JSONObject{{"tools", JSONObject{{"listChanged", false}}}}},
                                    {"serverInfo", JSONObject{{"name", "quv"}, {"version", "1"}}}});
  }
  if (method == "ping") return rpcResult(id, JSONObject{});
  if (method == "tools/list") {
    JSONArray listed;
    for (const auto& tool : tools()) {
      // A tool without a schema is listed as taking any object, since MCP requires an input
      // schema.
      listed.push_back(JSONObject{{"name", tool.name},
                                  {"description", tool.description},
                                  {"inputSchema", tool.inputSchema.isNull() ? JSONObject{{"type", "object"}}
                                                                            : tool.inputSchema}});
    }
    return rpcResult(id, JSONObject{{"tools", std::move(listed)}});
  }
  if (method == "tools/call") {
    const bool isObject = params && params->isObject();
    const JSONValue* name = isObject ? params->find("name") : nullptr;
    const JSONValue* arguments = isObject ? params->find("arguments") : nullptr;
    // Called without the lock, so a slow tool does not block other connections and the handler may
    // call close(). Several connections can be in it at once, so it has to cope with parallel
    // calls.
    auto answer = handler_(name && name->isString() ? *name->asString() : std::string(),
                           arguments ? *arguments : JSONValue(JSONObject{}));
    // Only a missing answer is a protocol error. A tool that failed gives a normal result with
    // isError set, so its text still reaches the client.
    if (!answer) return rpcError(id, -32603, "quv session closed");
    JSONObject content{{"type", "text"}, {"text", answer->text.empty() ? std::string("(no output)") : answer->text}};
    return rpcResult(id, JSONObject{{"content", JSONArray{std::move(content)}}, {"isError", answer->isError}});
  }
  return rpcError(id, -32601, "method not found: " + std::string(method));
}

}  // namespace quv
