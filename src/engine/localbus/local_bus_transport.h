// LocalBusTransport: the local-bus tools as an MCP server inside this process. Every request is answered by a direct
// call into the shared LocalBusTools, for the session the caller function names at the time of each tool call; there is
// no process, socket or connection state.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/localbus/bus_records.h"
#include "engine/localbus/local_bus_tools.h"
#include "engine/mcp/mcp_transport.h"

namespace quv {

class LocalBusTransport final : public MCPTransport {
 public:
  // Given the session a tool call runs for (when the call names one), the session the tools act for.
  using Caller = std::function<std::optional<BusSessionRef>(const std::optional<std::string>& callingSession)>;

  static constexpr std::string_view protocolVersion = "2025-06-18";
  static constexpr std::string_view serverName = "quv-local-bus";

  LocalBusTransport(std::shared_ptr<LocalBusTools> tools, Caller caller);

  std::expected<JSONValue, MCPFailure> request(const JSONValue& message, std::stop_token stop = {},
                                               const std::optional<std::string>& callingSession = {}) override;
  // Accepts any notification and does nothing.
  std::expected<void, MCPFailure> notify(const JSONValue& message, std::stop_token stop = {}) override;
  void setProtocolVersion(std::string version) override;
  // The tools stay usable by other transports and by the call filter.
  void close() override;

 private:
  const std::shared_ptr<LocalBusTools> tools_;
  const Caller caller_;
};

}  // namespace quv
