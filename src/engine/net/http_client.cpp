/*
 * Both senders work on a copy of the request, so the caller's stays unchanged, then let
 * key_redirect::data run the exchange.
 */
#include "engine/net/http_client.h"

#include "engine/net/key_redirect.h"

namespace quv {

std::expected<HTTPAnswer, ModelError> CurlHTTPClient::send(const HTTPRequest& request, std::stop_token stop) const {
  HTTPRequest limited = request;
  limited.timeout = timeout;
  return key_redirect::data(limited, std::move(stop), maxBodyBytes);
}

std::expected<HTTPAnswer, ModelError> LimitedHTTPClient::send(const HTTPRequest& request, std::stop_token stop) const {
  HTTPRequest limited = request;
  limited.timeout = timeout;
  // A slow trickle never trips the idle limit; this one ends it.
  limited.totalTimeout = timeout;
  limited.followRedirects = false;
  return key_redirect::data(limited, std::move(stop), maxBytes);
}

}  // namespace quv
