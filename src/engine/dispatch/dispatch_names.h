// The small shared pieces of the dispatch client: the client kind and header names, the settings keys and
// rules of agent, workspace and persona names, a folder's default workspace name, the path hash the service
// gets in place of a path, this installation's device id file and the presence endpoint of a dispatch
// server; and a session as it is announced to the service.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/files.h"
#include "engine/foundation/retry_after.h"
#include "engine/json/json_value.h"
#include "engine/mcp/mcp_config.h"

namespace quv {

// One app session as it is announced to the dispatch service; an empty text stands for none.
struct DispatchSession {
  std::string id;
  std::string agent;
  std::string workspace;
  std::string pathHash;  // empty when no workspace is announced
  std::string forkedFrom;
  std::string persona;
  friend bool operator==(const DispatchSession&, const DispatchSession&) = default;
};

namespace dispatch {

inline constexpr std::chrono::seconds interval{20};    // heartbeat interval of each presence
inline constexpr std::chrono::seconds sendTimeout{5};  // time limit of one presence request
inline constexpr std::chrono::seconds endWithin{2};    // how long the goodbyes of all presences are awaited
inline constexpr std::string_view clientKind = "quv-mac";
inline constexpr std::string_view headerClientKind = "X-Dispatch-Client-Kind";
inline constexpr std::string_view headerSessionID = "X-Dispatch-Session-Id";
inline constexpr std::string_view agentKey = "dispatch_agent";
inline constexpr std::string_view workspaceKey = "dispatch_workspace";
inline constexpr std::string_view nameRule =
    "영문·숫자·. _ -만 쓰고 영문이나 숫자로 시작하는 64자 이내 이름이어야 합니다";
inline constexpr std::string_view deviceIDFile = "device-id";
inline constexpr std::size_t nameMax = 64;

// The presence endpoint of a dispatch server's MCP address: its path without one trailing "/" and then
// without a trailing "/mcp", followed by "/v1/presence", with no query or fragment. None when the text is no
// URL with a host.
std::optional<std::string> presenceURL(std::string_view serverURL);

// 1 to 64 ASCII letters, digits, ".", "_" and "-", beginning with a letter or digit (agent and workspace names).
bool isValidName(std::string_view name);
// 1 to 64 lower-case ASCII letters, digits and "-", beginning with a letter or digit.
bool isValidPersona(std::string_view name);
// A folder name made into a valid name (other characters become "-", leading ".", "_" and "-" go, at most 64
// characters kept); empty when nothing usable is left.
std::string workspaceName(std::string_view folder);
// SHA-256 in hex of the folder made absolute, "." and ".." resolved as written (no file system look-up) and
// without a trailing "/".
std::string pathHash(const std::filesystem::path& folder);
// The default agent and workspace names of the merged settings; a name breaking the rule is a setting error
// naming its key (the agent key is read first).
std::expected<std::pair<std::string, std::string>, MCPConfigError> names(const JSONObject& settings);

// The lower-case canonical text of a UUID.
bool isDeviceID(std::string_view text);
// This installation's device id, kept in "device-id" inside `root`: read when valid, else made anew and
// written atomically (mode 0600, never through a symbolic link) with a line feed after it.
std::expected<std::string, files::FileError> deviceID(const std::filesystem::path& root);

}  // namespace dispatch

}  // namespace quv
