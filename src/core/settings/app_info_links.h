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

}  // namespace app_info_links
}  // namespace quv
