// AppPreferences: the app's user-default keys and the session kept across an update relaunch.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/user_defaults.h"
#include "engine/policy/permissions/permission_mode.h"

namespace quv::app_preferences {

// The start mode earlier versions kept here; the settings layer moves a valid value into the user's
// settings file as "permissionMode" and removes this key.
inline constexpr std::string_view defaultModeKey = "quv.session.defaultMode";
inline constexpr std::string_view terminalVisibleKey = "quv.terminal.visible";
inline constexpr std::string_view browserVisibleKey = "quv.browser.visible";
inline constexpr std::string_view resumeSessionKey = "quv.update.resumeSession";
// Where the user left the main window (its frame) and the settings window (its place; its size is fixed).
inline constexpr std::string_view mainWindowFrameKey = "quv.window.main.frame";
inline constexpr std::string_view settingsWindowFrameKey = "quv.window.settings.frame";
// The start mode when none is set.
inline constexpr PermissionMode startDefault = PermissionMode::autoMode;

// Both panes start closed.
void closeTerminalAtLaunch(UserDefaults& defaults);
// Keeps a non-empty id for the relaunch; an absent or empty one removes the key.
void saveResumeSession(const std::optional<std::string>& id, UserDefaults& defaults);
// The kept id when it is a non-empty text; the key is removed in every case.
std::optional<std::string> takeResumeSession(UserDefaults& defaults);
// The saved id when it names a known session that no other running instance uses; `inUseElsewhere` is
// asked only about a known id.
std::optional<std::string> resumeTarget(const std::optional<std::string>& saved, const std::vector<std::string>& sessions,
                                        const std::function<bool(const std::string&)>& inUseElsewhere);

}  // namespace quv::app_preferences
