// The message-table keys of the settings window's header and its sign-out row.
#pragma once

#include <string_view>

namespace quv::app::settings_frame_texts {

inline constexpr std::string_view title = "common.settings.title";
// {v}: the running version.
inline constexpr std::string_view version = "common.settings.version";
inline constexpr std::string_view logout = "common.account.logout";
inline constexpr std::string_view logoutBusy = "desktop.mac.settings.logout.busy";
inline constexpr std::string_view runningBlock = "desktop.mac.settings.logout.runningBlock";
inline constexpr std::string_view confirmTitle = "common.account.logout.confirm.title";
inline constexpr std::string_view confirmMessage = "common.account.logout.confirm.message";
inline constexpr std::string_view cancel = "common.dialog.cancel";

}  // namespace quv::app::settings_frame_texts
