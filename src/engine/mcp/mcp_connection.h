// MCPConnection: the client end of one live session with one MCP server. It builds and numbers every
// JSON-RPC message itself (the transport only moves them): the "initialize" handshake, the tool list read
// page by page, tool calls read into one text and an error flag, and the close. Calls may overlap from
// several threads; every wait ends at once when its stop token is requested.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/mcp/mcp_call_filter.h"
#include "engine/mcp/mcp_error.h"
#include "engine/mcp/mcp_transport.h"

namespace quv {

// One tool as its server lists it.
struct MCPToolDefinition {
  std::string name;  // never empty
  std::string description;
  JSONValue inputSchema = JSONObject{{"type", "object"}};  // unchanged from the server, whatever its kind
  friend bool operator==(const MCPToolDefinition&, const MCPToolDefinition&) = default;
};

class MCPConnection {
 public:
  static constexpr std::string_view protocolVersion = "2025-06-18";
  // The most "tools/list" requests one connection makes: the first page and 99 cursor pages.
  static constexpr std::size_t maxListRequests = 100;

  // Unconnected; sends nothing. The connection owns the transport.
  MCPConnection(std::string server, std::shared_ptr<MCPTransport> transport,
                std::shared_ptr<MCPCallFilter> filter = nullptr);
  MCPConnection(const MCPConnection&) = delete;
  MCPConnection& operator=(const MCPConnection&) = delete;

  const std::string& server() const { return server_; }
  const std::shared_ptr<MCPCallFilter>& filter() const { return filter_; }

  // The handshake and the whole tool list (duplicate names kept). Fails on the first failing message and
  // leaves closing to the owner.
  std::expected<std::vector<MCPToolDefinition>, MCPFailure> connect(std::string_view clientName,
                                                                    std::string_view clientVersion,
                                                                    std::stop_token stop = {});
  // One tool call through the filter's run hook; when the server reports the calling session inactive and
  // the filter has an inactive hook, the hook is told and the call made once more (unless stopped).
  MCPCallFilter::Result callTool(const std::string& tool, const JSONValue& arguments, const MCPCallScope& scope = {});
  // One "tools/call" request, no filter; the transport is told the calling session.
  MCPCallFilter::Result rawCallTool(const std::string& tool, const JSONValue& arguments, std::stop_token stop = {},
                                    const std::optional<std::string>& callingSession = {});
  // Closes the transport; later requests fail there.
  void close();

  // The text of a tool result: its "text" blocks joined, every other block left out.
  static MCPToolAnswer readToolResult(const JSONValue& result);
  // The definitions one "tools/list" page adds.
  static std::vector<MCPToolDefinition> readToolPage(const JSONValue& result);

 private:
  std::expected<JSONValue, MCPFailure> call(std::string_view method, JSONValue params, std::stop_token stop,
                                            const std::optional<std::string>& callingSession = {});
  MCPCallFilter::Result callOnce(const std::string& tool, const JSONValue& arguments, const MCPCallScope& scope);

  const std::string server_;
  const std::shared_ptr<MCPTransport> transport_;
  const std::shared_ptr<MCPCallFilter> filter_;
  std::atomic<std::int64_t> nextID_{0};  // the last request id used
};

}  // namespace quv
