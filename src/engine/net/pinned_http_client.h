// PinnedHTTPClient: the web-fetch transport that connects only to the verified addresses of the target it
// is given, speaking HTTP/1.1 itself (see pinned_http_exchange.h). It holds no mutable state and may be
// shared between threads.
#pragma once

#include <memory>

#include "engine/base/clock.h"
#include "engine/net/http1_response_parser.h"
#include "engine/net/http_transport.h"
#include "engine/net/pinned_connection.h"
#include "engine/net/pinned_http_error.h"

namespace quv {

class PinnedHTTPClient final : public HTTPTransport {
 public:
  PinnedHTTPClient(std::shared_ptr<const PinnedConnector> connector, std::shared_ptr<const TLSConfigurator> tls,
                   double timeoutSeconds, HTTP1ResponseParser::Limits limits, Clock& clock = Clock::system());

  bool pinsConnection() const override { return true; }
  // The exchange's answer; its failures as ModelError: a cancellation, or an OtherError named
  // "pinned http" whose message is the PinnedHTTPError's text.
  std::expected<HTTPAnswer, ModelError> send(const HTTPRequest& request, const std::optional<ResolvedTarget>& target,
                                             std::stop_token stop = {}) const override;

  const std::shared_ptr<const PinnedConnector> connector;
  const std::shared_ptr<const TLSConfigurator> tls;
  const double timeoutSeconds;
  const HTTP1ResponseParser::Limits limits;

 private:
  Clock& clock_;
};

// A pinned failure as a transport error (see PinnedHTTPClient::send).
ModelError toModelError(const PinnedFailure& failure);

namespace default_pinned_connector {
// The connector in use: NetworkPinnedConnector.
std::shared_ptr<const PinnedConnector> make();
}  // namespace default_pinned_connector

namespace default_tls {
// The TLS configurator in use: SystemTLSConfigurator.
std::shared_ptr<const TLSConfigurator> make();
}  // namespace default_tls

}  // namespace quv
