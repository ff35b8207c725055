#include "core/settings/account_card_rows.h"

#include "engine/account/person_name.h"
#include "engine/base/text.h"

namespace quv {

namespace {

// Trimmed of white space and line breaks; nothing when absent or nothing is left.
std::optional<std::string> trimmed(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const auto text = text::trim(*value, text::TrimSet::whitespacesAndNewlines);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::string cut(std::string_view text, std::size_t max) {
  if (text::graphemeCount(text) <= max) return std::string(text);
  return std::string(text::graphemePrefix(text, max)) + "…";
}

}  // namespace

std::string AccountCardRows::line(const std::optional<std::string>& text) {
  const auto value = trimmed(text);
  return value ? cut(*value, lineMax) : std::string(none);
}

AccountCardRows::AccountCardRows(const std::optional<std::string>& displayName,
                                 const std::optional<std::string>& username,
                                 const std::optional<std::string>& emailText,
                                 const std::optional<std::string>& affiliation,
                                 const std::optional<std::string>& familyName,
                                 const std::optional<std::string>& givenName) {
  const auto display = trimmed(displayName);
  const auto user = trimmed(username);
  const auto mail = trimmed(emailText);
  const auto shown = display ? display : user ? user : mail;
  name = shown ? cut(*shown, nameMax) : std::string(none);
  loginID = line(username);
  email = line(emailText);
  const auto org = trimmed(affiliation);
  badge = org ? *org : std::string(none);
  const auto given = givenName ? givenName : display;
  initials = person_name::initial(familyName, given, user);
  if (initials.empty()) initials = std::string(none);
}

}  // namespace quv
