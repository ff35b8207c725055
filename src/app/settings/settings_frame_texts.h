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

// The common tail under the tabs: updates, support and about.
namespace quv::app::settings_frame_texts {

inline constexpr std::string_view updateTitle = "common.update.title";
// {v}: the running version.
inline constexpr std::string_view updateCurrent = "common.update.current";
inline constexpr std::string_view supportTitle = "common.support.title";
inline constexpr std::string_view supportReport = "common.support.report";
inline constexpr std::string_view supportDetail = "desktop.mac.settings.support.feedback.detail";
inline constexpr std::string_view aboutTitle = "common.about.title";
inline constexpr std::string_view aboutVersion = "common.about.version";
inline constexpr std::string_view aboutLicenses = "common.about.licenses";
inline constexpr std::string_view aboutPrivacy = "common.about.privacy";
inline constexpr std::string_view privacyPending = "common.settings.about.privacyPending";
// Shown in the licences group when the embedded notices are missing or not UTF-8.
inline constexpr std::string_view noticesMissing = "앱 묶음에서 실행할 때 보입니다.";

}  // namespace quv::app::settings_frame_texts
