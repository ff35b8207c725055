/*
 * Decides what the login screen offers and how a failed sign-in is reported. An AccountFailure
 * goes through errorKind() to a kind, and key() turns that kind into a message key; errorLine()
 * separately cuts an error text down to one line. The functions share no state and can be called
 * in any order.
 */
#include "core/settings/login_screen.h"

#include "core/settings/server_failure.h"
#include "engine/base/text.h"
#include "engine/foundation/url_loading_code.h"

namespace quv {

std::string_view login_chip::rawValue(LoginChip chip) {
  switch (chip) {
    case LoginChip::personal: return "personal";
    case LoginChip::organization: return "organization";
    case LoginChip::development: return "development";
  }
  // Reached only by a value that is none of the enumerators.
  return "personal";
}

namespace login_screen {

namespace {

bool isLineBreak(char32_t scalar) {
  return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

}  // namespace

std::string_view rawValue(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::generic: return "generic";
    case ErrorKind::network: return "network";
    case ErrorKind::unreachable: return "unreachable";
    case ErrorKind::cancelled: return "cancelled";
  }
  return "generic";
}

std::string key(ErrorKind kind) { return "common.login.error." + std::string(rawValue(kind)); }

std::vector<LoginChip> chips(bool hasOrganization, bool hasPersonal, bool isDevelopmentBuild) {
  std::vector<LoginChip> shown;
  if (hasOrganization) {
    shown.push_back(LoginChip::organization);
  } else if (hasPersonal) {
    shown.push_back(LoginChip::personal);
  }
  if (isDevelopmentBuild) shown.push_back(LoginChip::development);
  return shown;
}

ErrorKind errorKind(const AccountFailure& error) {
  // The order of the checks matters: a cancellation has to be recognised before the broader
  // failure classes, or the user would be shown an error for something that was stopped on
  // purpose.
  if (error.isCancellation()) return ErrorKind::cancelled;
  if (const auto* model = std::get_if<ModelError>(&error.value)) {
    if (const TransportFailure* transport = model->transport()) {
      const int code = url_loading::of(*transport);
      // A transfer can also report the cancellation through its own code. Without this line it
      // would be classed as a network or server problem.
      if (code == url_loading::cancelled) return ErrorKind::cancelled;
      return url_loading::isNetworkGone(code) ? ErrorKind::network : ErrorKind::unreachable;
    }
  }
  if (const SignInError* signIn = error.signIn(); signIn && signIn->kind == SignInError::Kind::denied) {
    return ErrorKind::cancelled;
  }
  // Asked last, so it decides only about failures that the transport and sign-in checks left open.
  if (server_failure::isUnreachable(error)) return ErrorKind::unreachable;
  return ErrorKind::generic;
}

std::optional<std::string> errorLine(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string_view whole = *value;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < whole.size()) {
    const auto [scalar, length] = text::scalarAt(whole, at);
    if (isLineBreak(scalar)) {
      // A break with text before it ends the piece; a break at the start of a piece only moves the
      // start past it. For "\r\n\nbad\nmore" the start moves to 3 and the scan stops at 6, which
      // gives "bad".
      if (at > start) break;
      start = at + length;
    }
    // Steps by whole scalars, because NEL, U+2028 and U+2029 take more than one byte in UTF-8.
    at += length;
  }
  // Trimming comes after the choice of the piece, so a first line of spaces gives nothing even
  // when a later line has text.
  const auto first = text::trim(whole.substr(start, at - start), text::TrimSet::whitespacesAndNewlines);
  if (first.empty()) return std::nullopt;
  return std::string(first);
}

}  // namespace login_screen
}  // namespace quv
