/*
 * Forwards each request to exactly one underlying sender and returns its result unchanged, keeping
 * no state between requests.
 */
#include "engine/net/routed_http_transport.h"

namespace quv {

std::expected<HTTPAnswer, ModelError> HTTPClientTransport::send(const HTTPRequest& request,
                                                                const std::optional<ResolvedTarget>&,
                                                                std::stop_token stop) const {
  return client->send(request, std::move(stop));
}

std::expected<HTTPAnswer, ModelError> RoutedHTTPTransport::send(const HTTPRequest& request,
                                                                const std::optional<ResolvedTarget>& target,
                                                                std::stop_token stop) const {
  // Both conditions are needed: a target alone does not select the pinned side when that side
  // cannot pin, and the session side then gets the request without the target.
  if (target && pinned->pinsConnection()) return pinned->send(request, target, std::move(stop));
  return session->send(request, std::nullopt, std::move(stop));
}

}  // namespace quv
