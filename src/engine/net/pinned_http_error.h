// PinnedHTTPError: what the pinned HTTP/1.1 client (codec, exchange, connections) fails with, and
// PinnedFailure, which adds the caller's cancellation to it.
#pragma once

#include <string_view>
#include <variant>

namespace quv {

enum class PinnedHTTPError {
  invalidRequest,
  unsupportedScheme,
  noPinnedTarget,
  targetMismatch,
  tlsNotImplemented,
  invalidServerName,
  tlsVerificationFailed,  // reserved: a refused certificate ends as connectFailed
  connectFailed,
  timedOut,
  malformedResponse,
  unsupportedProtocol,
  informationalResponse,
  headerTooLarge,
  badChunk,
  truncatedResponse,
};

// The error's text, e.g. "pinned http: could not connect".
std::string_view describe(PinnedHTTPError error);

// The caller stopped the work.
struct PinnedCancelled {
  friend bool operator==(const PinnedCancelled&, const PinnedCancelled&) = default;
};

// A pinned operation's failure: one of the errors, or a cancellation.
struct PinnedFailure {
  std::variant<PinnedHTTPError, PinnedCancelled> value;

  PinnedFailure(PinnedHTTPError e) : value(e) {}
  PinnedFailure(PinnedCancelled c) : value(c) {}

  bool isCancellation() const { return std::holds_alternative<PinnedCancelled>(value); }
  // The error, or nothing for a cancellation.
  const PinnedHTTPError* error() const { return std::get_if<PinnedHTTPError>(&value); }
  // The error's text; "cancelled" for a cancellation.
  std::string_view describe() const;

  friend bool operator==(const PinnedFailure&, const PinnedFailure&) = default;
};

}  // namespace quv
