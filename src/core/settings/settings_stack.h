// The layered settings (managed, user, project, local): the top-level keys only the user and managed layers
// may set, and the key names that mark a server address or a key wherever they occur.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace quv::settings_stack {

// The managed layer's file, which the machine's administrator owns.
inline constexpr std::string_view managedSettingsPath = "/etc/quv/managed-settings.json";

inline constexpr std::array<std::string_view, 9> protectedRoots{
    "models",   "modelProviders", "providers", "auth", "permissions", "permissionMode", "bypassPermissionsAccepted",
    "wrappers", "telemetry"};
inline constexpr std::array<std::string_view, 6> protectedKeys{"base_url", "env_key", "api_key",
                                                               "apikey",   "token",   "key"};

// Exact, case-sensitive.
inline bool isProtectedRoot(std::string_view key) {
  return std::find(protectedRoots.begin(), protectedRoots.end(), key) != protectedRoots.end();
}
inline bool isProtectedKey(std::string_view key) {
  return std::find(protectedKeys.begin(), protectedKeys.end(), key) != protectedKeys.end();
}

}  // namespace quv::settings_stack
