// SignInError: every failure of a sign-in with the English text the app shows, and SignInFailure: what a
// sign-in operation ends with, its own error or the HTTP client's and the secret store's passed on.
#pragma once

#include <string>
#include <variant>

#include "engine/account/secret_store.h"
#include "engine/foundation/model_error.h"

namespace quv {

struct SignInError {
  enum class Kind { discovery, deviceStart, failed, notSignedIn, noDeviceLogin, codeExpired, denied };
  Kind kind = Kind::failed;
  std::string text;  // for discovery, deviceStart and failed

  static SignInError discovery(std::string text) { return {Kind::discovery, std::move(text)}; }
  static SignInError deviceStart(std::string text) { return {Kind::deviceStart, std::move(text)}; }
  static SignInError failed(std::string text) { return {Kind::failed, std::move(text)}; }
  static SignInError notSignedIn() { return {Kind::notSignedIn, {}}; }
  static SignInError noDeviceLogin() { return {Kind::noDeviceLogin, {}}; }
  static SignInError codeExpired() { return {Kind::codeExpired, {}}; }
  static SignInError denied() { return {Kind::denied, {}}; }

  // "cannot read the sign-in server settings: …", "sign-in failed: …", "not signed in — sign in again"…
  std::string describe() const;
  bool operator==(const SignInError&) const = default;
};

struct SignInFailure {
  // The HTTP client's failures (transport, cancellation) reach the caller as a ModelError, unchanged; a
  // cancelled wait is a ModelError holding Cancellation.
  std::variant<SignInError, ModelError, SecretError> value;

  SignInFailure(SignInError e) : value(std::move(e)) {}
  SignInFailure(ModelError e) : value(std::move(e)) {}
  SignInFailure(SecretError e) : value(std::move(e)) {}
  SignInFailure(Cancellation e) : value(ModelError(e)) {}

  const SignInError* signIn() const { return std::get_if<SignInError>(&value); }
  const ModelError* transfer() const { return std::get_if<ModelError>(&value); }
  const SecretError* secret() const { return std::get_if<SecretError>(&value); }
  // A cancelled wait, or a transfer that was cancelled.
  bool isCancellation() const;
  std::string describe() const;
  bool operator==(const SignInFailure&) const = default;
};

}  // namespace quv
