// HTTPTransport: how the web-fetch tool sends one request, with or without the verified addresses of its
// host. A transport that pins connects only to the target's addresses and needs one; one that does not
// finds its own way to the server and ignores any target.
#pragma once

#include <expected>
#include <optional>
#include <stop_token>

#include "engine/foundation/model_error.h"
#include "engine/net/http_message.h"
#include "engine/net/resolved_target.h"

namespace quv {

class HTTPTransport {
 public:
  virtual ~HTTPTransport() = default;
  virtual bool pinsConnection() const = 0;
  // The whole answer of any status (a redirect is handed back, not followed); fails with the transport's
  // own error, or a cancellation when `stop` is requested.
  virtual std::expected<HTTPAnswer, ModelError> send(const HTTPRequest& request,
                                                     const std::optional<ResolvedTarget>& target,
                                                     std::stop_token stop = {}) const = 0;
};

}  // namespace quv
