/*
 * Checks a host name label by label before it is used for TLS, and returns it in the lower-case,
 * dotless form. SystemTLSConfigurator adds no rule of its own and passes on the same error.
 */
#include "engine/net/tls_server_name.h"

#include <algorithm>

#include "engine/base/text.h"

namespace quv {

namespace tls_server_name_policy {

namespace {

bool validLabel(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  return std::all_of(label.begin(), label.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

}  // namespace

std::expected<std::string, PinnedHTTPError> validate(std::string_view serverName) {
  const auto invalid = std::unexpected(PinnedHTTPError::invalidServerName);
  std::string name = text::lowercased(serverName);
  // Only one dot is removed: "a.example.." keeps an empty last label, which validLabel refuses.
  if (name.ends_with('.')) name.pop_back();
  if (name.empty() || name.size() > 253) return invalid;
  std::string_view rest = name, last;
  for (;;) {
    const auto dot = rest.find('.');
    last = rest.substr(0, dot);
    if (!validLabel(last)) return invalid;
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  if (std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; }) || last.starts_with("0x")) {
    return invalid;
  }
  return name;
}

}  // namespace tls_server_name_policy

std::expected<void, PinnedHTTPError> SystemTLSConfigurator::prepare(std::string_view serverName) const {
  if (auto name = tls_server_name_policy::validate(serverName); !name) return std::unexpected(name.error());
  return {};
}

}  // namespace quv
