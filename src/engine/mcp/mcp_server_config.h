// MCPServerConfig: one MCP server as the settings describe it (a child's standard streams or a streamable
// HTTP address), with what the connection code derives from it and its settings object.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"

namespace quv {

struct MCPServerConfig {
  enum class Transport { stdio, http };

  // Set on entries added from built-in defaults. Two marks always compare equal, so marking an entry never
  // makes two otherwise equal lists differ.
  struct DefaultMark {
    bool on = false;
    friend bool operator==(const DefaultMark&, const DefaultMark&) { return true; }
  };

  static constexpr std::string_view authOrg = "org";

  std::string name;
  std::string command;  // the program of a standard-stream server
  std::vector<std::string> args;
  std::map<std::string, std::string> env;  // added to the child's environment
  std::string url;                         // the address of a streamable-HTTP server
  std::map<std::string, std::string> headers;
  std::string auth;  // empty, or "org": requests carry the signed-in account's token
  bool dispatch = false;
  std::optional<double> timeout;  // seconds; nothing: the manager's own limit
  std::string tlsPin;             // base64 SHA-256 of the server's public key
  std::string authClientID;       // requests carry a token for this client instead of the account's own
  bool local = false;             // the application's in-process local-bus server
  bool disabled = false;          // switched off by the user; carries only its name
  DefaultMark defaultMark;

  // `http` when there is no command.
  Transport transport() const { return command.empty() ? Transport::http : Transport::stdio; }
  bool usesSignIn() const { return auth == authOrg; }
  bool usesClientToken() const { return !authClientID.empty(); }
  // The address with every trailing "/" removed ends with "/mcp/bugs", "auth" is "org" and it is no
  // dispatch server.
  bool isBugSpace() const;
  // The address with every trailing "/" removed ends with "/mcp/dev".
  bool isDevSpace() const;

  // The settings object: what `mcp_config::parse` reads back to an equal value.
  JSONValue json() const;

  // Not empty, at most 64 bytes, an ASCII letter or digit first and only ASCII letters, digits, ".", "_"
  // and "-" (so a CR LF pair is refused).
  static bool isValidClientID(std::string_view text);

  friend bool operator==(const MCPServerConfig&, const MCPServerConfig&) = default;
};

// "stdio" or "http".
std::string_view transportName(MCPServerConfig::Transport transport);

}  // namespace quv
