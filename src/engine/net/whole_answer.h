// Reading one whole answer through the shared session: the body collected in memory up to a cap, whatever
// the status.
#pragma once

#include <cstddef>
#include <expected>
#include <limits>
#include <stop_token>

#include "engine/foundation/model_error.h"
#include "engine/net/curl_session.h"
#include "engine/net/http_message.h"

namespace quv::net {

// Sends the request with the transfer's options and waits for its whole answer. Fails with the transport
// failure, `canceled` when `stop` is requested, or `invalidResponse("not an HTTP response")` for a URL that
// is not http or https. At most `maxBodyBytes` of the body are kept; once more arrives the transfer stops
// and the answer is marked truncated.
std::expected<HTTPAnswer, ModelError> wholeAnswer(const HTTPRequest& request, TransferOptions options = {},
                                                  std::stop_token stop = {},
                                                  std::size_t maxBodyBytes = std::numeric_limits<std::size_t>::max());

}  // namespace quv::net
