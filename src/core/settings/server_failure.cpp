/*
 * Sorts a failed call into "server not reached" or any other failure, and picks the sign-in
 * message from that. Each kind of error has its own rule, and a kind without one counts as
 * reached, so its own description is shown.
 */
#include "core/settings/server_failure.h"

#include "core/settings/quv_strings.h"

namespace quv::server_failure {

namespace {

// Two cases read the status out of the error's text, so they depend on the wording "HTTP 4" and
// "HTTP 5" made elsewhere. A device start failing with "HTTP 503" counts as unreachable, one with
// "HTTP 404" does not.
bool unreachableSignIn(const SignInError& error) {
  switch (error.kind) {
    case SignInError::Kind::discovery:
      return true;
    case SignInError::Kind::deviceStart:
      return !error.text.starts_with("HTTP 4");
    case SignInError::Kind::failed:
      return error.text.find("HTTP 5") != std::string::npos;
    case SignInError::Kind::notSignedIn:
    case SignInError::Kind::noDeviceLogin:
    case SignInError::Kind::codeExpired:
    case SignInError::Kind::denied:
      return false;
  }
  return false;
}

bool unreachableSession(const QuvSessionError& error) {
  switch (error.kind) {
    case QuvSessionError::Kind::unavailable:
    case QuvSessionError::Kind::unreachable:
    case QuvSessionError::Kind::invalid:
      return true;
    case QuvSessionError::Kind::failed:
      // Status 499 still counts as an answer from the service, 500 does not.
      return error.status >= 500;
    default:
      return false;
  }
}

}  // namespace

bool isUnreachable(const AccountFailure& error) {
  // A model error is settled here: without a transport failure the server did answer.
  if (const auto* model = std::get_if<ModelError>(&error.value)) {
    const TransportFailure* transport = model->transport();
    return transport && transport->kind != TransportFailure::Kind::canceled;
  }
  if (const SignInError* signIn = error.signIn()) return unreachableSignIn(*signIn);
  if (const QuvSessionError* session = error.session()) return unreachableSession(*session);
  return false;
}

std::string unreachableText() { return QuvStrings::t("desktop.server.unreachable"); }

std::string signInMessage(const AccountFailure& error) {
  return isUnreachable(error) ? unreachableText() : error.describe();
}

}  // namespace quv::server_failure
