// The seams below the pinned HTTP exchange: a connector that opens a connection straight to a numeric
// address (with TLS when a server name is given), the connection it returns, and the TLS configurator that
// refuses a bad server name before any traffic.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/net/pinned_http_error.h"

namespace quv {

// One open connection for one request and its response. Every wait ends at once, as a cancellation,
// when its stop token is requested.
class PinnedConnection {
 public:
  virtual ~PinnedConnection() = default;
  // Writes all the bytes; connectFailed when the connection breaks.
  virtual std::expected<void, PinnedFailure> send(std::string_view bytes, std::stop_token stop) = 0;
  // The next bytes (empty bytes: nothing yet, ask again), or nothing at the end of the stream;
  // truncatedResponse when the connection breaks.
  virtual std::expected<std::optional<std::string>, PinnedFailure> receive(std::stop_token stop) = 0;
  // Closes the connection; idempotent, never fails.
  virtual void close() noexcept = 0;
};

class PinnedConnector {
 public:
  virtual ~PinnedConnector() = default;
  // Opens a connection to exactly `address` (a numeric IPv4 or IPv6 address: a name is never looked up)
  // and `port`. With a server name the connection uses TLS, presenting and verifying that name.
  virtual std::expected<std::unique_ptr<PinnedConnection>, PinnedFailure> connect(
      std::string_view address, int port, const std::optional<std::string>& serverName, std::stop_token stop) const = 0;
};

class TLSConfigurator {
 public:
  virtual ~TLSConfigurator() = default;
  // Called before connecting for a TLS request; a failure ends the request before any traffic.
  virtual std::expected<void, PinnedHTTPError> prepare(std::string_view serverName) const = 0;
};

// Refuses every TLS request (tlsNotImplemented); plain http still works.
class UnimplementedTLS final : public TLSConfigurator {
 public:
  std::expected<void, PinnedHTTPError> prepare(std::string_view) const override {
    return std::unexpected(PinnedHTTPError::tlsNotImplemented);
  }
};

}  // namespace quv
