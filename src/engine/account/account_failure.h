// AccountFailure: what an operation of the account ends with: a sign-in error, a refusal of the account
// service, or the HTTP client's and the secret store's failures passed on.
#pragma once

#include <string>
#include <variant>

#include "engine/account/quv_session_error.h"
#include "engine/account/sign_in_error.h"

namespace quv {

struct AccountFailure {
  std::variant<SignInError, QuvSessionError, ModelError, SecretError> value;

  AccountFailure(SignInError e) : value(std::move(e)) {}
  AccountFailure(QuvSessionError e) : value(std::move(e)) {}
  AccountFailure(ModelError e) : value(std::move(e)) {}
  AccountFailure(SecretError e) : value(std::move(e)) {}
  AccountFailure(Cancellation e) : value(ModelError(e)) {}
  AccountFailure(SignInFailure failure);

  const SignInError* signIn() const { return std::get_if<SignInError>(&value); }
  const QuvSessionError* session() const { return std::get_if<QuvSessionError>(&value); }
  const SecretError* secret() const { return std::get_if<SecretError>(&value); }
  bool isCancellation() const;
  std::string describe() const;
  // As a model call's failure: a transfer failure or cancellation unchanged, anything else by its text.
  ModelError modelError() const;
  bool operator==(const AccountFailure&) const = default;
};

}  // namespace quv
