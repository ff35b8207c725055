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

}  // namespace quv::app_info_links
