// Whether a failed transfer means that the network went away, as opposed to a server that could not be
// reached.
#pragma once

#include "engine/foundation/transport_failure.h"

namespace quv::net {

// A connection broken mid-transfer: a failed send or receive, a body cut short, or an empty answer.
bool lostNetwork(const TransportFailure& failure);

}  // namespace quv::net
