// BuildSettings: the endpoints and keys fixed for one build (the OIDC client id, the organisation and
// personal sign-in servers, the keys trusted for organisation key files, the personal dispatch, voice and
// RAG addresses, the privacy addresses), read once from the information dictionary with the process
// environment as a fallback, and adjusted at run time by an imported organisation key file.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/settings/app_info_links.h"
#include "core/settings/org_key_state.h"
#include "core/update/app_version.h"
#include "engine/account/sign_in_server.h"
#include "engine/json/json_value.h"
#include "engine/mcp/default_mcp.h"
#include "engine/mcp/mcp_server_config.h"
#include "engine/proc/process_spawn.h"

namespace quv {

// An information dictionary: texts, numbers and truth values by key.
using InfoDictionary = JSONObject;

struct BuildSettings {
  std::optional<SignInServer> organization;
  std::optional<SignInServer> personal;
  std::optional<std::string> clientID;
  std::string orgPublicKeys;  // comma-separated base64 keys trusted for organisation key files
  std::optional<std::string> personalDispatchURL;
  std::optional<std::string> orgDispatchURL;  // only a key file sets it
  std::optional<std::string> personalVoiceURL;
  std::optional<std::string> personalRagURL;
  std::vector<default_mcp::Server> orgMCP;  // only a key file sets them
  std::optional<std::string> orgUpdateURL;
  bool orgUpdateAllowInsecure = false;
  PrivacyURLs privacyURLs;

  friend bool operator==(const BuildSettings&, const BuildSettings&) = default;

  static constexpr std::string_view versionKey = "CFBundleShortVersionString";
  // The built-in servers' ids and names.
  static constexpr std::string_view organizationID = "organization";
  static constexpr std::string_view organizationName = "조직";
  static constexpr std::string_view personalID = "personal";
  static constexpr std::string_view personalName = "개인";
  // (information-dictionary key, environment variable) of the address and identity settings, in order.
  static const std::array<std::pair<std::string_view, std::string_view>, 12> keys;

  // Never fails: a setting that is missing or fails its check is absent.
  static BuildSettings load(const std::optional<InfoDictionary>& info, const Environment& environment);
  // This build's own dictionary and the process environment.
  static BuildSettings loadProcess();

  // The settings under the current organisation key state; never stored back.
  BuildSettings with(const OrgKeyState& state) const;
  // `organization` then `personal`, each when present.
  std::vector<SignInServer> servers() const;

  // Adds the orchestrator channel to a signed-in server's list; the workgroups layer provides it.
  using ChannelAttach = std::function<std::vector<MCPServerConfig>(std::vector<MCPServerConfig>)>;
  // The configured servers with those of the signed-in server merged in: its defaults, its dispatch servers
  // and then, through `attach`, the orchestrator channel (an empty `attach` adds none).
  std::vector<MCPServerConfig> mcpServers(const std::vector<MCPServerConfig>& configured,
                                          const std::optional<SignInServer>& signedInTo,
                                          const ChannelAttach& attach) const;

  // A development build has a "CFBundleShortVersionString" text that parses as X.Y.Z-dev.N; everything
  // else (no dictionary, no text, a text that does not parse, X.Y.Z) is a release build.
  static bool isRelease(const std::optional<InfoDictionary>& info);
  static bool isRelease(const std::optional<AppVersion>& version);
  // A development version written exactly in its own text form.
  static bool isDevVersionText(std::string_view text);
};

}  // namespace quv
