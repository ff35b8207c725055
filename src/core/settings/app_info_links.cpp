#include "core/settings/app_info_links.h"

#include "engine/base/text.h"
#include "engine/net/strict_url.h"

namespace quv::app_info_links {

std::optional<std::string> privacyURL(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = text::trim(*text, text::TrimSet::whitespacesAndNewlines);
  if (trimmed.empty()) return std::nullopt;
  auto parts = strict_url::parse(trimmed);
  if (!parts || parts->scheme != "https" || parts->host.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> privacyURL(const std::optional<std::string>& serverID, const PrivacyURLs& urls) {
  const auto& chosen = serverID == "organization" ? urls.organization : urls.personal;
  return chosen ? privacyURL(std::string_view(*chosen)) : std::nullopt;
}

bool privacyRowVisible(std::optional<std::string_view> text) { return privacyURL(text).has_value(); }

}  // namespace quv::app_info_links
