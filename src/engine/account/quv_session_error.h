// QuvSessionError: why the account service gave no session, with the English text the app shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quv {

struct QuvSessionError {
  enum class Kind {
    rateLimited,            // 429 without the budget code
    unavailable,            // 503
    failed,                 // any other status outside 2xx
    unreachable,            // the request could not be sent
    invalid,                // a 2xx answer that cannot be used
    notSignedIn,            // 401
    cliDisabled,            // 403 "cli_disabled"
    accountPending,         // 403 "account_pending"
    forbidden,              // 403 with any other code
    monthlyBudgetExceeded,  // 429 "monthly_budget_exceeded"
  };
  Kind kind = Kind::failed;
  std::optional<std::int64_t> retryAfter;  // rateLimited: seconds
  int status = 0;                          // failed
  std::optional<std::string> code;         // unavailable, failed
  std::string text;                        // unreachable, invalid

  static QuvSessionError rateLimited(std::optional<std::int64_t> seconds) {
    return {Kind::rateLimited, seconds, 0, std::nullopt, {}};
  }
  static QuvSessionError unavailable(std::optional<std::string> code) {
    return {Kind::unavailable, std::nullopt, 0, std::move(code), {}};
  }
  static QuvSessionError failed(int status, std::optional<std::string> code) {
    return {Kind::failed, std::nullopt, status, std::move(code), {}};
  }
  static QuvSessionError unreachable(std::string text) { return {Kind::unreachable, {}, 0, {}, std::move(text)}; }
  static QuvSessionError invalid(std::string text) { return {Kind::invalid, {}, 0, {}, std::move(text)}; }
  static QuvSessionError of(Kind kind) { return {kind, {}, 0, {}, {}}; }

  std::string describe() const;
  bool operator==(const QuvSessionError&) const = default;
};

}  // namespace quv
