// MCPStatusText: the status and detail lines of the MCP settings page, its two fixed notes, and the
// add-server form's validation with its argument splitting.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/mcp/mcp_config.h"
#include "engine/mcp/mcp_manager.h"
#include "engine/mcp/mcp_server_config.h"

namespace quv::mcp_status_text {

extern const std::string_view managedNote;
extern const std::string_view projectNote;
// The add-server form's refusal of an address that is not http(s) with a host.
extern const std::string_view addressNotHTTP;

// The status line of one server. `clientServer`: it has a sign-in client of its own; `contract`: it is the
// built-in default server "rag", whose failures read as its states.
std::string state(const MCPServerStatus& status, bool clientServer, bool contract);
// The detail line of one server setting.
std::string detail(const MCPServerConfig& config, bool builtIn);
bool isProblem(const MCPServerStatus& status);
// The arguments of a command server from one line: blanks and tabs separate, "..." and '...' quote (the
// other quote, blanks and tabs inside are kept), quoted and unquoted parts join, "" is an empty argument;
// no escapes, and an unclosed quote runs to the end.
std::vector<std::string> splitArguments(std::string_view text);
// The new setting of the add-server form, checked by the MCP settings parser together with the existing
// servers (names, duplicates, field rules); an HTTP address must also be http or https with a host.
std::expected<MCPServerConfig, MCPConfigError> newServer(std::string_view name, bool isHTTP, std::string_view address,
                                                         std::string_view arguments, bool signIn, bool dispatch,
                                                         const std::vector<MCPServerConfig>& existing);

}  // namespace quv::mcp_status_text
