// KeySource: where a model of the signed-in account gets the API key of its endpoint, a replacement for
// a key the endpoint rejected, and a renewed account session.
#pragma once

#include <expected>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/account/account_failure.h"

namespace quv {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The key to use now for the endpoint with this base URL text.
  virtual std::expected<std::string, AccountFailure> key(std::string_view baseURL, std::stop_token stop = {}) = 0;
  // A key to use instead of `stale`, which the endpoint rejected.
  virtual std::expected<std::string, AccountFailure> replaceKey(std::string_view baseURL, std::string_view stale,
                                                                std::stop_token stop = {}) = 0;
  // Obtains a new account session; true when one was obtained.
  virtual std::expected<bool, AccountFailure> renewSession(std::stop_token stop = {}) {
    (void)stop;
    return false;
  }
};

}  // namespace quv
