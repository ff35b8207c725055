// The privacy-policy addresses of the two kinds of account, and the rule that turns a configured text into
// such an address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quv {

struct PrivacyURLs {
  std::optional<std::string> personal;
  std::optional<std::string> organization;
  friend bool operator==(const PrivacyURLs&, const PrivacyURLs&) = default;
};

namespace app_info_links {

// The text, trimmed of white space and line breaks, when it is an https address (scheme in any letter case)
// with a host; nothing otherwise.
std::optional<std::string> privacyURL(std::optional<std::string_view> text);
// The privacy address for the signed-in server: the organisation's for the server "organization", the
// personal one for any other server or none; each through privacyURL(text).
std::optional<std::string> privacyURL(const std::optional<std::string>& serverID, const PrivacyURLs& urls);
// Whether the about page shows a privacy row for the text.
bool privacyRowVisible(std::optional<std::string_view> text);

}  // namespace app_info_links
}  // namespace quv
