// ErrorKind: turns any failure of a model call into one short, stable kind word ("auth", "rate_limited",
// "not_found", "server", "context_overflow", "tools_not_supported", "idle_timeout", "truncated",
// "canceled", "timeout", "connection", "other", or "http_" and the status).
#pragma once

#include <string>

#include "engine/foundation/model_error.h"

namespace quv::error_kind {

std::string of(const ModelError& error);
// The kind for an HTTP status; `overflow` tells whether the failure's text reads as a context overflow.
std::string http(int status, bool overflow);

}  // namespace quv::error_kind
