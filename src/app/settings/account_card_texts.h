// The message-table keys of the account card and the account details sheet.
#pragma once

#include <string_view>

namespace quv::app::account_card_texts {

inline constexpr std::string_view details = "desktop.mac.settings.account.details";
// On the card this is not drawn: it goes before the user's name in the accessible name of that
// line.
inline constexpr std::string_view name = "common.settings.account.name";
// Likewise spoken only, before the text of the badge.
inline constexpr std::string_view org = "common.settings.account.org";
inline constexpr std::string_view loginID = "common.settings.account.loginId";
inline constexpr std::string_view email = "common.settings.account.email";
inline constexpr std::string_view pendingTitle = "desktop.account.pending.title";
inline constexpr std::string_view recheck = "desktop.account.pending.recheck";
inline constexpr std::string_view pendingSignOut = "desktop.account.pending.signOut";
inline constexpr std::string_view loading = "desktop.mac.settings.account.loading";
// Replaces the sign-in buttons when there is no server to sign in to.
inline constexpr std::string_view noServers = "common.login.noRealm";
inline constexpr std::string_view signedOut = "desktop.mac.settings.account.signedOut";
// The whole caption when there is one server; with several, the server's name goes before it.
inline constexpr std::string_view signInButton = "common.login.button";
inline constexpr std::string_view close = "desktop.dialog.close";

}  // namespace quv::app::account_card_texts
