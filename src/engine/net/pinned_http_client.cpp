/*
 * Adapts the pinned exchange to the general transport interface: the client passes its stored
 * settings to perform and translates a failure into a ModelError, while two factories supply the
 * real connector and TLS configurator.
 */
#include "engine/net/pinned_http_client.h"

#include <string>

#include "engine/net/network_pinned_connector.h"
#include "engine/net/pinned_http_exchange.h"
#include "engine/net/tls_server_name.h"

namespace quv {

// The clock is kept by reference and must outlive the client; connector and tls are dereferenced
// unchecked in send, so neither may be null.
PinnedHTTPClient::PinnedHTTPClient(std::shared_ptr<const PinnedConnector> connector,
                                   std::shared_ptr<const TLSConfigurator> tls, double timeoutSeconds,
                                   HTTP1ResponseParser::Limits limits, Clock& clock)
    : connector(std::move(connector)),
      tls(std::move(tls)),
      timeoutSeconds(timeoutSeconds),
      limits(limits),
      clock_(clock) {}

std::expected<HTTPAnswer, ModelError> PinnedHTTPClient::send(const HTTPRequest& request,
                                                             const std::optional<ResolvedTarget>& target,
                                                             std::stop_token stop) const {
  auto answer =
      pinned_http_exchange::perform(request, target, *connector, *tls, timeoutSeconds, limits, std::move(stop), clock_);
  if (!answer) return std::unexpected(toModelError(answer.error()));
  return std::move(*answer);
}

ModelError toModelError(const PinnedFailure& failure) {
  // Tested first so that a stop by the caller stays a cancellation for the layers above and does
  // not turn into an error text.
  if (failure.isCancellation()) return Cancellation{};
  return OtherError{"pinned http", std::string(failure.describe())};
}

namespace default_pinned_connector {
std::shared_ptr<const PinnedConnector> make() { return std::make_shared<NetworkPinnedConnector>(); }
}  // namespace default_pinned_connector

namespace default_tls {
std::shared_ptr<const TLSConfigurator> make() { return std::make_shared<SystemTLSConfigurator>(); }
}  // namespace default_tls

}  // namespace quv
