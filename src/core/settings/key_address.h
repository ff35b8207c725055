// Whether a settings address would carry an API key in the clear: plain http to a host that is not this
// machine. The settings report it as a problem before the engine, which never sends a key there, refuses.
#pragma once

#include <string_view>

namespace quv::key_address {

// An absolute http URL whose host is not loopback; an https URL, a loopback one and text that is no
// absolute URL give false.
bool plainElsewhere(std::string_view address);

}  // namespace quv::key_address
