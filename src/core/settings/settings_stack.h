// SettingsStack: the four settings files of one folder (user, project, local, managed) and their loading
// into LoadedSettings: each file read on its own, a shared project file refused whole when it sets keys,
// model servers, remote access or trusted MCP servers, the accepted objects deep-merged in layer order, the
// permission lists of the lower three layers joined, and the hook settings assembled with the
// administrator's first. Loading never fails: an unusable file becomes a problem text and is left out.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/loaded_settings.h"
#include "engine/json/json_value.h"
#include "engine/policy/trust/trust_check.h"

namespace quv {

struct SettingsStack {
  // The administrator's read-only layer. Fixed on purpose: no environment variable may move it, since it
  // exists to constrain the user.
  static constexpr std::string_view managedPath = "/etc/quv/managed-settings.json";
  static constexpr std::string_view projectFileName = ".quv/config.json";
  static constexpr std::string_view localFileName = ".quv/config.local.json";

  // Top-level setting names a shared project file may not hold, at any depth (nor look inside).
  static constexpr std::array<std::string_view, 9> protectedRoots{
      "models",   "modelProviders", "providers", "auth", "permissions", "permissionMode", "bypassPermissionsAccepted",
      "wrappers", "telemetry"};
  // Names that mark a server address or a key wherever they occur.
  static constexpr std::array<std::string_view, 6> protectedKeys{"base_url", "env_key", "api_key",
                                                                 "apikey",   "token",   "key"};
  // Exact, case-sensitive.
  static bool isProtectedRoot(std::string_view key) {
    return std::find(protectedRoots.begin(), protectedRoots.end(), key) != protectedRoots.end();
  }
  static bool isProtectedKey(std::string_view key) {
    return std::find(protectedKeys.begin(), protectedKeys.end(), key) != protectedKeys.end();
  }

  std::filesystem::path user;                   // the user's settings.json
  std::optional<std::filesystem::path> folder;  // the project folder, if any
  std::optional<std::filesystem::path> managed;  // the app passes managedPath; tests their own
  // With a check, the project and local layers count only for a folder it trusts (an empty check trusts
  // none); without one they always count.
  std::optional<TrustCheck> trust;

  // <folder>/.quv/config.json and <folder>/.quv/config.local.json; nothing without a folder.
  std::optional<std::filesystem::path> projectFile() const;
  std::optional<std::filesystem::path> localFile() const;
  // Whether the folder's own layers count: no folder, or a folder the trust check (when given) trusts.
  bool folderTrusted() const;

  // Reads the files as they are now.
  LoadedSettings load() const;

  // The dotted key paths of `object` a shared project file may not hold, sorted by code points: every
  // protected root (not looked into) and every protected key (looked into), at any depth of nested
  // objects; arrays are not entered.
  static std::vector<std::string> violations(const JSONObject& object);
  // `overlay` deep-merged over `base`: two objects under one key merge, anything else in the overlay
  // (null included) replaces.
  static JSONObject merge(JSONObject base, const JSONObject& overlay);
  // Joins the "allow", "ask" and "deny" lists of the layers' "permissions" values (in layer order; absent
  // for a layer without one) into merged["permissions"]: when two or more layers give an array of strings
  // for a list, it becomes their union in order of first appearance. A list any layer gives as something
  // other than an array of strings keeps its merged value.
  static void joinPermissionLists(JSONObject& merged, const std::vector<std::optional<JSONValue>>& layerValues);

  struct MCPProtectedName {
    std::size_t index = 0;  // of the element in "mcp_servers"
    std::string name;       // "auth", "auth_client_id" or "tls_pin_sha256"
    friend bool operator==(const MCPProtectedName&, const MCPProtectedName&) = default;
  };
  // The first element of an "mcp_servers" array that names its own sign-in or trusted server.
  static std::optional<MCPProtectedName> mcpProtectedKey(const JSONObject& object);
};

// The problem texts of a load, built from their parts.
namespace settings_problem {
std::string unreadable(SettingsLayer layer, const std::filesystem::path& file);
std::string notAnObject(SettingsLayer layer, const std::filesystem::path& file);
std::string protectedKeys(const std::vector<std::string>& paths);
std::string remote(std::string_view fileName);
std::string sessionRemote(std::string_view fileName);
std::string mcpName(std::string_view fileName, const SettingsStack::MCPProtectedName& found);
}  // namespace settings_problem

}  // namespace quv
