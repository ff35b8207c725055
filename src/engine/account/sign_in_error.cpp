#include "engine/account/sign_in_error.h"

namespace quv {

std::string SignInError::describe() const {
  switch (kind) {
    case Kind::discovery:
      return "cannot read the sign-in server settings: " + text;
    case Kind::deviceStart:
      return "device login could not start: " + text;
    case Kind::failed:
      return "sign-in failed: " + text;
    case Kind::notSignedIn:
      return "not signed in \u2014 sign in again";
    case Kind::noDeviceLogin:
      return "the sign-in server does not offer device login";
    case Kind::codeExpired:
      return "the login code expired \u2014 sign in again";
    case Kind::denied:
      return "sign-in was denied";
  }
  return text;
}

bool SignInFailure::isCancellation() const {
  const ModelError* error = transfer();
  if (!error) return false;
  if (error->isCancellation()) return true;
  const TransportFailure* failure = error->transport();
  return failure && failure->kind == TransportFailure::Kind::canceled;
}

std::string SignInFailure::describe() const {
  return std::visit(
      [](const auto& e) -> std::string {
        if constexpr (std::is_same_v<std::decay_t<decltype(e)>, SecretError>) {
          return quv::describe(e);
        } else {
          return e.describe();
        }
      },
      value);
}

}  // namespace quv
