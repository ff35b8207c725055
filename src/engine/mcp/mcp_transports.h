// MCPTransports: the open function the MCP manager is given. It turns a server setting into the transport
// that reaches it: a child process over its standard streams, or streamable HTTP with the right token,
// token renewal, extra headers and public-key pin. Servers that need a sign-in that cannot be had, and
// unusable addresses, are refused.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/mcp/mcp_http_transport.h"
#include "engine/mcp/mcp_server_config.h"
#include "engine/mcp/mcp_transport.h"
#include "engine/proc/process_spawn.h"

namespace quv::mcp_transports {

// How a command server is started.
struct Launch {
  std::string executable;
  std::vector<std::string> arguments;
  Environment environment;
  friend bool operator==(const Launch&, const Launch&) = default;
};
using LaunchFunction = std::function<Launch(const MCPServerConfig&)>;
// Turns a server setting into its transport. Thread-safe; called once per connect attempt.
using Open = std::function<std::expected<std::shared_ptr<MCPTransport>, MCPFailure>(const MCPServerConfig&)>;
// The token source of a client sign-in, when one exists for that client identifier.
using ClientToken = std::function<MCPHTTPTransport::TokenSource(const std::string& clientID)>;

// The largest answer and the time limit of every HTTP server's client.
inline constexpr std::size_t httpMaxBytes = 32 * 1024 * 1024;
inline constexpr double httpTimeout = 300;

// "/usr/bin/env" with the command and its arguments, in this process's environment without the
// variables this system reads its own keys from, the setting's "env" put over it (which may pass any of
// them on on purpose).
Launch plainLaunch(const MCPServerConfig& config);

struct OpenerOptions {
  MCPHTTPTransport::TokenSource token;  // the signed-in account's token; empty when nobody is signed in
  LaunchFunction launch = plainLaunch;
  ClientToken clientToken;                         // empty when client sign-ins cannot be had
  std::optional<std::filesystem::path> directory;  // the working folder of command servers
  MCPHTTPTransport::ExtraHeaders dispatchHeaders;  // for the dispatch server and the orchestrator channel
  MCPHTTPTransport::TokenRenewal renewToken;       // renews the account's token
};

Open opener(OpenerOptions options);

}  // namespace quv::mcp_transports
