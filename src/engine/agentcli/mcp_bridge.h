// The loopback MCP server that offers the workbench's tools to one wrapped Claude CLI: HTTP/1.1 on
// 127.0.0.1 at a port the system picks, every request carrying a random bearer token, JSON-RPC 2.0 with
// "initialize", "ping", "tools/list" and "tools/call". Each tools/call goes to the owner's handler. Until a
// connection has sent a request with the token it holds its place only for a few seconds, and it is the first
// to go when all places are taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/agentcli/bridge_http.h"
#include "engine/base/clock.h"
#include "engine/foundation/model_request.h"
#include "engine/json/json_value.h"

namespace quv {

class MCPBridge final : public std::enable_shared_from_this<MCPBridge> {
 public:
  struct ToolAnswer {
    std::string text;
    bool isError = false;
    friend bool operator==(const ToolAnswer&, const ToolAnswer&) = default;
  };
  // Runs one tool call on the connection's thread; nothing when the owner can no longer answer.
  using Handler = std::function<std::optional<ToolAnswer>(const std::string& tool, const JSONValue& arguments)>;

  struct BridgeError {
    std::string description;
    const std::string& describe() const { return description; }
  };

  struct Response {
    int status = 200;
    std::string body;
    bridge_http::Headers headers;
  };

  // At most this many connections are open. When all are taken, a new one takes the place of the oldest that
  // has not yet sent a request with the token, and is closed at once when every one has.
  static constexpr std::size_t kMaxConnections = 32;
  // A connection that has not sent a request with the token this long after it was accepted is closed: any
  // local user can connect, and none but the token's holder may keep a place.
  static constexpr Duration kHeadDeadline = std::chrono::seconds(5);

  // Binds, listens and starts accepting; the head deadline runs on `clock`.
  static std::expected<std::shared_ptr<MCPBridge>, BridgeError> start(
      std::vector<ToolSpec> tools, Handler handler, std::shared_ptr<Clock> clock = Clock::systemShared());
  // Closes the bridge (threads that serve it only hold it while they answer a request).
  ~MCPBridge();

  std::uint16_t port() const { return port_; }
  // 64 lower-case hex digits.
  const std::string& token() const { return token_; }
  std::vector<ToolSpec> tools() const;
  // Refuses new connections and ends open ones; a second call does nothing. Does not wait for threads.
  void close();

  // How one request is answered (the connection threads call it; tests too).
  Response respond(const bridge_http::Request& request) const;

 private:
  // An open connection.
  struct Client {
    MonoTime accepted;
    std::uint64_t order = 0;     // in the order of acceptance
    bool authenticated = false;  // it has sent a request with the token
  };

  MCPBridge(std::vector<ToolSpec> tools, Handler handler, std::shared_ptr<Clock> clock);
  static void acceptLoop(std::weak_ptr<MCPBridge> weak, int listener);
  static void serve(std::weak_ptr<MCPBridge> weak, int socket);
  bool isClosed() const;
  // Under `lock`: ends the connections that missed the head deadline; takes them out of `clients_`.
  void reapLocked(MonoTime now);
  // Under `lock`: a place for a new connection, ending the oldest unauthenticated one when all are taken;
  // false when every place is held by an authenticated connection.
  bool makeRoomLocked();
  void authenticated(int socket);
  bool authorised(const bridge_http::Request& request) const;
  JSONValue handle(const JSONValue& id, std::string_view method, const JSONValue* params) const;

  const std::string token_;
  const Handler handler_;
  const std::shared_ptr<Clock> clock_;
  std::uint16_t port_ = 0;
  int listener_ = -1;
  mutable std::mutex lock;  // tools_, clients_, accepted_, closed_
  std::vector<ToolSpec> tools_;
  std::map<int, Client> clients_;  // by socket
  std::uint64_t accepted_ = 0;
  bool closed_ = false;
};

}  // namespace quv
