// The signed-in person's display name and initial, read from the name claims of an OIDC ID token. The
// token's signature is not checked: the names serve for display only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quv::person_name {

// White space (spaces, tabs, line breaks in the Unicode sense) collapsed to single spaces and trimmed;
// nothing when no text is left.
std::optional<std::string> clean(std::optional<std::string_view> text);

struct Claims {
  std::optional<std::string> family;
  std::optional<std::string> given;
  std::optional<std::string> user;
  bool operator==(const Claims&) const = default;
};
// "family_name", "given_name" and "preferred_username" of the token's payload, each cleaned; all absent
// for anything but a three-part token whose middle part is base64url of a JSON object.
Claims claims(std::optional<std::string_view> idToken);

// Family name then given name, joined without a space when both are Hangul (the Korean form), else with
// one; either alone; else the user name; else nothing.
std::optional<std::string> display(std::optional<std::string_view> family, std::optional<std::string_view> given,
                                   std::optional<std::string_view> user);

// The first character, upper-cased with the full mapping ("ß" gives "SS"), of the first name that is not
// blank among family, given and user name; "" when all are.
std::string initial(std::optional<std::string_view> family, std::optional<std::string_view> given,
                    std::optional<std::string_view> user);

}  // namespace quv::person_name
