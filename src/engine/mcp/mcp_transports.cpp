/*
 * Picks and builds the transport for a server setting. The function made by opener() looks at the
 * command first, so a setting with both a command and a URL starts a child process and its URL is
 * not parsed. For HTTP, the address is checked before tokens are looked up, and a failed lookup
 * ends the attempt before a client is made.
 */
#include "engine/mcp/mcp_transports.h"

#include <utility>

#include "engine/mcp/mcp_stdio_transport.h"
#include "engine/mcp/orch_channel.h"
#include "engine/mcp/same_origin_http_client.h"
#include "engine/net/strict_url.h"

namespace quv::mcp_transports {

Launch plainLaunch(const MCPServerConfig& config) {
  // env finds the command through PATH, so a bare name works. Command "node" with argument "a.js"
  // runs as "/usr/bin/env node a.js", each argument staying a separate entry with no shell
  // splitting.
  Launch launch{.executable = "/usr/bin/env", .environment = environmentWithoutKeys(config.env)};
  launch.arguments.push_back(config.command);
  launch.arguments.insert(launch.arguments.end(), config.args.begin(), config.args.end());
  return launch;
}

namespace {

struct Tokens {
  MCPHTTPTransport::TokenSource token;
  MCPHTTPTransport::TokenRenewal renewal;
};

std::expected<Tokens, MCPFailure> tokensFor(const MCPServerConfig& config, const OpenerOptions& options) {
  if (config.usesClientToken()) {
    // A missing clientToken function and an empty source it returns end in the same refusal.
    MCPHTTPTransport::TokenSource token = options.clientToken ? options.clientToken(config.authClientID) : nullptr;
    if (!token) return std::unexpected(MCPFailure(MCPError::notSignedIn()));
    return Tokens{std::move(token), nullptr};
  }
  if (config.usesSignIn()) {
    if (!options.token) return std::unexpected(MCPFailure(MCPError::notSignedIn()));
    // Other sign-in settings still get the account's token, but with a null renewal.
    const bool renews = config.defaultMark.on && !config.dispatch;
    return Tokens{options.token, renews ? options.renewToken : nullptr};
  }
  // No sign-in is asked for, so empty token functions are a success here, not a refusal.
  return Tokens{};
}

HTTPHeaderFields headerFields(const std::map<std::string, std::string>& headers) {
  return HTTPHeaderFields(headers.begin(), headers.end());
}

}  // namespace

Open opener(OpenerOptions options) {
  return [options = std::move(options)](
             const MCPServerConfig& config) -> std::expected<std::shared_ptr<MCPTransport>, MCPFailure> {
    if (!config.command.empty()) {
      Launch launch = options.launch(config);
      return std::make_shared<MCPStdioTransport>(std::move(launch.executable), std::move(launch.arguments),
                                                 std::move(launch.environment), options.directory);
    }
    const auto parts = strict_url::parse(config.url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https")) {
      return std::unexpected(MCPFailure(MCPError::protocolError("invalid url")));
    }
    auto tokens = tokensFor(config, options);
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    // Each transport gets its own client because the pin belongs to the single setting.
    auto http = std::make_shared<SameOriginHTTPClient>(httpMaxBytes, httpTimeout, true, config.tlsPin);
    MCPHTTPTransport::ExtraHeaders extra =
        config.dispatch || orch_channel::isChannel(config) ? options.dispatchHeaders : nullptr;
    return std::make_shared<MCPHTTPTransport>(config.url, headerFields(config.headers), std::move(tokens->token),
                                              std::move(extra), std::move(http), std::move(tokens->renewal));
  };
}

}  // namespace quv::mcp_transports
