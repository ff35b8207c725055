// The signed-in account as the account card shows it (name, e-mail, initials, affiliation badge), which
// state the card is in, and the two-step sign-out confirmation behind its button.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quv {

struct AccountCard {
  static constexpr std::size_t nameMax = 40;  // user-perceived characters
  static constexpr std::string_view none = "—";

  std::string name;                  // display name, else user name, else e-mail; cut to nameMax and "…"
  std::optional<std::string> email;  // absent when it is already the name
  std::string initials;
  std::optional<std::string> badge;  // the affiliation

  // Every text is trimmed of white space and line breaks first; an empty one counts as absent.
  AccountCard(const std::optional<std::string>& displayName, const std::optional<std::string>& username,
              const std::optional<std::string>& email, const std::optional<std::string>& affiliation,
              const std::optional<std::string>& familyName, const std::optional<std::string>& givenName);

  // The initial of a name alone (as the given name); "—" when it has none.
  static std::string initialsOf(const std::optional<std::string>& name);

  friend bool operator==(const AccountCard&, const AccountCard&) = default;
};

enum class AccountCardState { signedIn, pending, loading, noServers, signedOut };

namespace account_card_state {
// The first that applies: a session with an account is signed in; a sign-in under way is pending; an
// account without its session is loading; with sign-in servers the user is signed out; else no servers.
AccountCardState resolve(bool hasSession, bool hasPending, bool hasAccount, bool hasServers);
}  // namespace account_card_state

// The sign-out button asks once before it signs out.
struct SignOutConfirm {
  bool isAsking = false;

  void request() { isAsking = true; }
  void cancel() { isAsking = false; }
  // Whether a request came first; asking ends either way.
  bool confirm() { return std::exchange(isAsking, false); }
};

}  // namespace quv
