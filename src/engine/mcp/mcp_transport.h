// MCPTransport: what carries JSON-RPC messages between an MCP connection and one server. The connection
// builds every message; a transport only moves them and never looks into "params", "result" or "error".
// Implementations are shared between threads: requests may overlap, and answers are matched by id.
#pragma once

#include <expected>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/json/json_value.h"
#include "engine/mcp/mcp_error.h"

namespace quv {

class MCPTransport {
 public:
  virtual ~MCPTransport() = default;

  // Sends one request object and gives the whole answer object whose "id" equals the request's (its
  // "jsonrpc", "id" and "result" or "error"); an "error" answer is an answer, not a failure. Requesting
  // `stop` ends the wait at once with a cancellation. `callingSession` is the session a "tools/call" runs
  // for, when known; a transport that serves the tools in this process acts for it, the others ignore it.
  virtual std::expected<JSONValue, MCPFailure> request(const JSONValue& message, std::stop_token stop = {},
                                                       const std::optional<std::string>& callingSession = {}) = 0;
  // Sends one notification (no "id") without awaiting an answer; fails when it was not delivered.
  virtual std::expected<void, MCPFailure> notify(const JSONValue& message, std::stop_token stop = {}) = 0;
  // The protocol version agreed in "initialize"; a transport whose wire carries it sends it from now on.
  virtual void setProtocolVersion(std::string version) = 0;
  // Ends the connection and releases what the transport holds; never fails, may be called again.
  virtual void close() = 0;
};

}  // namespace quv
