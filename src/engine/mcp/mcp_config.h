// Reading the "mcp_servers" setting into server configurations with one exact message for the first
// mistake, and the rules every MCP server setting shares: how server and tool names are mapped for the model.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/mcp/mcp_server_config.h"

namespace quv {

// What is wrong with "mcp_servers": one line, shown as it is.
struct MCPConfigError {
  std::string message;
  const std::string& describe() const { return message; }
  friend bool operator==(const MCPConfigError&, const MCPConfigError&) = default;
};

namespace mcp_config {

inline bool isASCIILetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The text Unicode scalar by scalar: an ASCII letter or digit, "_" and "-" stay, every other scalar
// (spaces, ".", each scalar of a non-ASCII or combined character) becomes one "_". Ill-formed UTF-8
// counts one "_" per maximal ill-formed sequence.
std::string sanitize(std::string_view text);

// "mcp__<server>__<tool>", both names sanitized.
std::string toolName(std::string_view server, std::string_view tool);

// The servers of a "mcp_servers" value (nothing or null: none) in their order, or the first problem
// found; never a part of the list. Which settings layer the value came from is not its concern.
std::expected<std::vector<MCPServerConfig>, MCPConfigError> parse(const std::optional<JSONValue>& value);

}  // namespace mcp_config

}  // namespace quv
