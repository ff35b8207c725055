// PushConnection: the head of one streaming HTTP answer and its body as lines (cut by PushLineCutter), and
// the opener that makes one over the shared HTTP session. Redirects are never followed (a 3xx is the head),
// the request's time limit stays an idle limit, and no head within `headLimit` on the clock cancels the
// transfer. Dropping the lines, or calling `close`, ends the transfer at once.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/base/clock.h"
#include "engine/foundation/transport_failure.h"
#include "engine/net/http_message.h"
#include "engine/net/line_stream.h"

namespace quv {

struct PushConnection {
  int status = 0;
  std::string contentType;               // "" without a Content-Type field
  std::optional<std::string> retryAfter;  // none without a Retry-After field
  // The body, one element a line without its line end; it ends normally however the transfer ends, and
  // dropping it cancels the transfer.
  LineStream lines;
  // Ends the transfer; calling it again, or after the end, does nothing. Safe from any thread.
  std::function<void()> close;
};

// Opens one connection for a request; fails when no head arrives (transport failure, a stop, the head limit).
using PushOpener = std::function<std::expected<PushConnection, TransportFailure>(HTTPRequest, std::stop_token)>;

namespace push_connection {

inline constexpr std::chrono::seconds headLimit{5};

// One transfer over the shared session; returns once the head is in. Requesting `stop` while waiting cancels
// the transfer and gives a canceled failure, as does a head that does not come within headLimit on `clock`.
std::expected<PushConnection, TransportFailure> open(HTTPRequest request, std::stop_token stop, Clock& clock);

// The opener of every push stream.
PushOpener opener(std::shared_ptr<Clock> clock = Clock::systemShared());

}  // namespace push_connection

}  // namespace quv
