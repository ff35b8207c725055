// KeyRedirect: the redirect rule of every request that carries a key or token in a header. Redirects are
// followed by hand; once one leaves the origin (scheme, host, effective port) of the first request, the
// credential headers are removed, so a key is only ever sent to the server it was configured for.
#pragma once

#include <cstddef>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/foundation/model_error.h"
#include "engine/net/http_message.h"

namespace quv::key_redirect {

// "Authorization", "Proxy-Authorization", "X-Api-Key", "X-Subscription-Token", "Private-Token".
std::span<const std::string_view> keyHeaders();

// The most redirects one exchange follows before it fails.
inline constexpr int maxRedirects = 16;

// True when both URLs are present and share scheme, host (both without regard to case) and effective port.
bool sameOrigin(const std::optional<std::string>& a, const std::optional<std::string>& b);

// The proposed redirect request unchanged when it stays on the origin of `from`; otherwise a copy without
// the credential headers. Method, body and every other header stay as they were.
HTTPRequest redirected(HTTPRequest request, const std::optional<std::string>& from);

// The request that follows a redirect answer, or nothing when the answer is not followed (and is itself the
// final answer): a request that follows none, not a redirect status, no usable Location, a non-HTTP target, or
// a 307/308 that would carry a request body to another origin. 301 and 302 turn POST into a GET without body,
// 303 turns everything but HEAD into one; then `redirected` applies against `firstURL`.
std::optional<HTTPRequest> follow(const HTTPRequest& current, const std::string& firstURL, int status,
                                  const std::optional<std::string>& location);

// Sends the request through the shared session and reads the whole answer, whatever its status. Fails with
// the transport failure, `canceled` when `stop` is requested, or `invalidResponse("not an HTTP response")`
// for a URL that is not http or https. At most `maxBodyBytes` of the body are kept; past that the transfer
// stops and the answer is marked truncated.
std::expected<HTTPAnswer, ModelError> data(const HTTPRequest& request, std::stop_token stop = {},
                                           std::size_t maxBodyBytes = std::numeric_limits<std::size_t>::max());

}  // namespace quv::key_redirect
