// DefaultServerState: the state of a built-in default MCP server on the settings page, with its stored
// text and the line shown for it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "engine/mcp/mcp_manager.h"

namespace quv {

enum class DefaultServerState { ready, notConfigured, signInRequired, tokenRejected, unavailable };

namespace default_server_state {
inline constexpr std::array<DefaultServerState, 5> allCases{
    DefaultServerState::ready, DefaultServerState::notConfigured, DefaultServerState::signInRequired,
    DefaultServerState::tokenRejected, DefaultServerState::unavailable};
std::string_view rawValue(DefaultServerState state);
std::optional<DefaultServerState> fromRaw(std::string_view text);
std::string_view text(DefaultServerState state);
// No status: not configured; connecting: nothing; a failure starting "HTTP 401": the sign-in was refused.
std::optional<DefaultServerState> of(const std::optional<MCPServerStatus>& status);
}  // namespace default_server_state

}  // namespace quv
