// AccountCardRows: the five texts of the account card on the settings page (name, login id, e-mail,
// badge, initials), built from the user's profile fields on the rules of AccountCard. Lengths count user-perceived characters.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/account_card.h"

namespace quv {

struct AccountCardRows {
  static constexpr std::string_view none = AccountCard::none;  // a missing value
  static constexpr std::size_t lineMax = 60;     // characters of one card line
  static constexpr std::size_t nameMax = AccountCard::nameMax;  // characters of the name

  std::string name;
  std::string loginID;
  std::string email;
  std::string badge;
  std::string initials;

  AccountCardRows(const std::optional<std::string>& displayName, const std::optional<std::string>& username,
                  const std::optional<std::string>& email, const std::optional<std::string>& affiliation,
                  const std::optional<std::string>& familyName, const std::optional<std::string>& givenName);

  // "—" for an absent or blank text; else the trimmed text, cut to lineMax characters and "…".
  static std::string line(const std::optional<std::string>& text);

  friend bool operator==(const AccountCardRows&, const AccountCardRows&) = default;
};

}  // namespace quv
