#include "core/settings/account_card_rows.h"

#include "core/settings/account_card.h"
#include "engine/base/text.h"

namespace quv {

std::string AccountCardRows::line(const std::optional<std::string>& value) {
  const std::string_view shown = value ? text::trim(*value, text::TrimSet::whitespacesAndNewlines) : "";
  return shown.empty() ? std::string(none) : text::ellipsized(shown, lineMax);
}

AccountCardRows::AccountCardRows(const std::optional<std::string>& displayName,
                                 const std::optional<std::string>& username,
                                 const std::optional<std::string>& emailText,
                                 const std::optional<std::string>& affiliation,
                                 const std::optional<std::string>& familyName,
                                 const std::optional<std::string>& givenName) {
  AccountCard card(displayName, username, emailText, affiliation, familyName, givenName);
  name = std::move(card.name);
  loginID = line(username);
  email = line(emailText);
  badge = card.badge.value_or(std::string(none));
  initials = std::move(card.initials);
}

}  // namespace quv
