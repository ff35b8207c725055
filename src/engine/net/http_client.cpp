#include "engine/net/http_client.h"

#include "engine/net/key_redirect.h"

namespace quv {

std::expected<HTTPAnswer, ModelError> URLSessionHTTPClient::send(const HTTPRequest& request, std::stop_token stop) const {
  HTTPRequest limited = request;
  limited.timeout = timeout;
  return KeyRedirect::data(limited, std::move(stop), maxBodyBytes);
}

}  // namespace quv
