// ModelError: anything a model call can fail with (a provider error, a transport failure, the account's
// renewed session, a cancellation, or another failure known only by its text). Provider streams end with it.
#pragma once

#include <string>
#include <variant>

#include "engine/foundation/provider_error.h"
#include "engine/foundation/session_renewed.h"
#include "engine/foundation/transport_failure.h"

namespace quv {

// The caller's work was cancelled.
struct Cancellation {
  std::string describe() const { return "cancelled"; }
  friend bool operator==(const Cancellation&, const Cancellation&) = default;
};

// A failure known only by its texts (a child process, a file, a decoder).
struct OtherError {
  std::string name;     // what failed, as a short generic text, e.g. "decoding"
  std::string message;  // the description shown to people
  std::string describe() const { return message; }
  friend bool operator==(const OtherError&, const OtherError&) = default;
};

struct ModelError {
  std::variant<ProviderError, TransportFailure, SessionRenewed, Cancellation, OtherError> value;

  ModelError(ProviderError e) : value(std::move(e)) {}
  ModelError(TransportFailure e) : value(std::move(e)) {}
  ModelError(SessionRenewed e) : value(e) {}
  ModelError(Cancellation e) : value(e) {}
  ModelError(OtherError e) : value(std::move(e)) {}

  const ProviderError* provider() const { return std::get_if<ProviderError>(&value); }
  const TransportFailure* transport() const { return std::get_if<TransportFailure>(&value); }
  bool isCancellation() const { return std::holds_alternative<Cancellation>(value); }
  bool isSessionRenewed() const { return std::holds_alternative<SessionRenewed>(value); }

  // The generic text form (for a provider error its case and fields).
  std::string genericText() const;
  // The description shown to people.
  std::string describe() const;
  // The generic text, one space and the description, lower-cased: what phrase tests read.
  std::string matchText() const;

  friend bool operator==(const ModelError&, const ModelError&) = default;
};

// Whether the failure means that the conversation exceeded the model's context window, by the
// phrases providers use for it.
bool readsAsContextOverflow(const ModelError& error);
bool readsAsContextOverflow(std::string_view lowercasedText);

}  // namespace quv
