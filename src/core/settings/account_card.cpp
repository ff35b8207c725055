#include "core/settings/account_card.h"

#include "engine/account/person_name.h"
#include "engine/base/text.h"

namespace quv {

namespace {

std::optional<std::string> trimmed(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const auto text = text::trim(*value, text::TrimSet::whitespacesAndNewlines);
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace

AccountCard::AccountCard(const std::optional<std::string>& displayName, const std::optional<std::string>& username,
                         const std::optional<std::string>& emailText, const std::optional<std::string>& affiliation,
                         const std::optional<std::string>& familyName, const std::optional<std::string>& givenName) {
  const auto display = trimmed(displayName);
  const auto user = trimmed(username);
  const auto mail = trimmed(emailText);
  const auto shown = display ? display : user ? user : mail;
  name = shown ? text::ellipsized(*shown, nameMax) : std::string(none);
  if (mail && mail != shown) email = mail;
  initials = person_name::initial(familyName, givenName ? givenName : display, user);
  if (initials.empty()) initials = std::string(none);
  badge = trimmed(affiliation);
}

std::string AccountCard::initialsOf(const std::optional<std::string>& name) {
  std::string initial = person_name::initial(std::nullopt, name, std::nullopt);
  return initial.empty() ? std::string(none) : initial;
}

namespace account_card_state {

AccountCardState resolve(bool hasSession, bool hasPending, bool hasAccount, bool hasServers) {
  if (hasSession && hasAccount) return AccountCardState::signedIn;
  if (hasPending) return AccountCardState::pending;
  if (hasAccount) return AccountCardState::loading;
  if (hasServers) return AccountCardState::signedOut;
  return AccountCardState::noServers;
}

}  // namespace account_card_state
}  // namespace quv
