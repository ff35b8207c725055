// Two web-fetch transports built from others: HTTPClientTransport lets any HTTPClient carry web-fetch
// requests (it never pins), and RoutedHTTPTransport sends a request with a verified target over its pinning
// side and every other request over its session side.
#pragma once

#include <memory>

#include "engine/net/http_client.h"
#include "engine/net/http_transport.h"

namespace quv {

class HTTPClientTransport final : public HTTPTransport {
 public:
  explicit HTTPClientTransport(std::shared_ptr<const HTTPClient> client) : client(std::move(client)) {}

  bool pinsConnection() const override { return false; }
  // The client's answer or failure; the target is ignored.
  std::expected<HTTPAnswer, ModelError> send(const HTTPRequest& request, const std::optional<ResolvedTarget>& target,
                                             std::stop_token stop = {}) const override;

  const std::shared_ptr<const HTTPClient> client;
};

class RoutedHTTPTransport final : public HTTPTransport {
 public:
  RoutedHTTPTransport(std::shared_ptr<const HTTPTransport> pinned, std::shared_ptr<const HTTPTransport> session)
      : pinned(std::move(pinned)), session(std::move(session)) {}

  bool pinsConnection() const override { return pinned->pinsConnection(); }
  // With a target and a pinning side: the pinned side with that target. Otherwise the session side, which
  // never gets a target. Errors pass through; nothing falls back to the other side.
  std::expected<HTTPAnswer, ModelError> send(const HTTPRequest& request, const std::optional<ResolvedTarget>& target,
                                             std::stop_token stop = {}) const override;

  const std::shared_ptr<const HTTPTransport> pinned;
  const std::shared_ptr<const HTTPTransport> session;
};

}  // namespace quv
