// How one read of a server counts as a reconnect attempt: only an unreachable server, 401, timeouts, rate
// limits and server errors are not a success; any other answer shows the server is reachable.
#pragma once

#include <optional>

#include "core/remote/reconnect_machine.h"

namespace quv::read_retry {

// `statusCode` is the HTTP status when there is one; `reached` tells whether the server answered at all.
ReconnectAttemptResult result(std::optional<int> statusCode, bool reached);

}  // namespace quv::read_retry
