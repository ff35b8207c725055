/*
 * Turns each kind of session error into one sentence for the user, adding only the fields that
 * kind fills.
 */
#include "engine/account/quv_session_error.h"

namespace quv {

namespace {

// Brings its own leading space, so an absent code leaves no gap: status 500 with code "busy" ends
// in "HTTP 500 (busy)", without a code in "HTTP 500".
std::string inParentheses(const std::optional<std::string>& code) { return code ? " (" + *code + ")" : ""; }

}  // namespace

std::string QuvSessionError::describe() const {
  switch (kind) {
    case Kind::rateLimited:
      // Tests whether a number is present, not its value: 30 gives "in 30s", and no readable
      // Retry-After gives "shortly".
      return "quv-api: too many requests \u2014 try again" +
             (retryAfter ? " in " + std::to_string(*retryAfter) + "s" : std::string(" shortly"));
    case Kind::unavailable:
      return "quv-api is unavailable" + inParentheses(code) + " \u2014 try again shortly";
    case Kind::failed:
      return "quv-api session failed: HTTP " + std::to_string(status) + inParentheses(code);
    case Kind::unreachable:
      return "cannot reach quv-api: " + text;
    case Kind::invalid:
      return "quv-api answered an unusable session: " + text;
    case Kind::notSignedIn:
      return "quv-api did not accept the sign-in \u2014 sign in again";
    case Kind::cliDisabled:
      return "quv access is turned off for this account (cli_disabled) \u2014 ask your administrator";
    case Kind::accountPending:
      return "this account is waiting for approval (account_pending)";
    case Kind::forbidden:
      return "this account is not allowed to use quv (forbidden) \u2014 ask your administrator";
    case Kind::monthlyBudgetExceeded:
      return "the monthly usage limit is reached (monthly_budget_exceeded)";
  }
  // Reached only if kind holds a value outside the enumerators; the switch has no default, so
  // compilers can warn when a new kind lacks its sentence.
  return text;
}

}  // namespace quv
