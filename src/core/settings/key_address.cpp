/*
 * An address counts only when it parses, its scheme is "http" and strict_url does not regard it as
 * protecting credentials.
 */
#include "core/settings/key_address.h"

#include "engine/net/strict_url.h"

namespace quv::key_address {

bool plainElsewhere(std::string_view address) {
  const auto parts = strict_url::parse(address);
  return parts && parts->scheme == "http" && !strict_url::protectsCredentials(address);
}

}  // namespace quv::key_address
