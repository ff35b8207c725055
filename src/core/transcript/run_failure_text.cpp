/*
 * Picks the translated sentence for a failure's kind word and words the wait before a retry. The
 * kind is tried against the words with their own handling, then the fixed table, then the http_
 * prefix; one that matches nothing gives no line.
 */
#include "core/transcript/run_failure_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/settings/quv_strings.h"
#include "engine/foundation/rate_limit.h"

namespace quv::run_failure_text {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kKeys{{
    {"auth", "desktop.chat.error.auth"},
    {"server", "desktop.chat.error.server"},
    {"truncated", "desktop.chat.error.truncated"},
    {"idle_timeout", "desktop.chat.error.idleTimeout"},
    {"timeout", "desktop.chat.error.timeout"},
    {"not_found", "desktop.chat.error.notFound"},
}};

constexpr std::string_view kHTTPPrefix = "http_";

}  // namespace

std::optional<std::string> line(std::optional<std::string_view> kind, std::string_view host) {
  if (!kind) return std::nullopt;
  if (*kind == "rate_limited") return std::string(rate_limit::notice);
  if (*kind == "connection") {
    if (host.empty()) return QuvStrings::t("desktop.chat.error.connection");
    return QuvStrings::t("desktop.chat.error.connectionHost", {{"host", std::string(host)}});
  }
  for (const auto& [word, key] : kKeys) {
    if (*kind == word) return QuvStrings::t(key);
  }
  // The size test turns away a bare "http_" with no status after it; "http_503" yields the status
  // "503".
  if (kind->starts_with(kHTTPPrefix) && kind->size() > kHTTPPrefix.size()) {
    return QuvStrings::t("desktop.chat.error.http", {{"status", std::string(kind->substr(kHTTPPrefix.size()))}});
  }
  return std::nullopt;
}

std::string waiting(double seconds) {
  // Rounds up, so 2.1 shows as 3 and the wait is not understated. Negative and non-finite values
  // become 0, and the latter must not reach the integer cast below.
  const double whole = std::isfinite(seconds) ? std::max(0.0, std::ceil(seconds)) : 0.0;
  // No wait worth a number: a moment.
  if (whole < 1) return QuvStrings::t("desktop.chat.rateLimited");
  return QuvStrings::t("desktop.chat.rateLimitedWait", {{"s", std::to_string(static_cast<long long>(whole))}});
}

}  // namespace quv::run_failure_text
