/*
 * Checks model server addresses and extracts hosts, leaving the parsing to `strict_url`.
 */
#include "engine/providers/web_address.h"

#include "engine/net/strict_url.h"

namespace quv {

bool isWebAddress(std::string_view text) {
  if (!text.starts_with("http:") && !text.starts_with("https:")) return false;
  auto parts = strict_url::parse(text);
  return parts && !parts->host.empty();
}

std::string hostOf(std::string_view text) {
  auto parts = strict_url::parse(text);
  if (!parts) return {};
  std::string host = parts->host;
  // "[::1]" becomes "::1"; the length check keeps a lone bracket from matching as both ends.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

}  // namespace quv
