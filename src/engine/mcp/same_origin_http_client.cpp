/*
 * Sends a request and follows its redirects by hand. send() loops over once(), which makes a
 * single transfer with automatic redirects off, so each target is checked before anything is sent
 * to it. The time limit, size ceiling and key pin are applied afresh to each transfer.
 */
#include "engine/mcp/same_origin_http_client.h"

#include <memory>
#include <mutex>
#include <optional>

#include "engine/mcp/mcp_error.h"
#include "engine/mcp/tls_pin.h"
#include "engine/net/key_redirect.h"
#include "engine/net/strict_url.h"
#include "engine/net/whole_answer.h"

namespace quv {

namespace {

// The key a server presented when the pin refused it; written on the session's thread during the
// handshake, read by the caller once the transfer has ended.
class PinRefusal {
 public:
  void record(std::string presented) {
    std::lock_guard g(lock);
    presented_ = std::move(presented);
  }
  std::optional<std::string> presented() const {
    std::lock_guard g(lock);
    return presented_;
  }

 private:
  mutable std::mutex lock;
  std::optional<std::string> presented_;
};

std::unexpected<ModelError> refusal(std::string text) {
  return std::unexpected(mcp_failure::carryProtocolError(std::move(text)));
}

}  // namespace

SameOriginHTTPClient::SameOriginHTTPClient(std::size_t maxBytes, double timeout, bool followsRedirects,
                                           std::string tlsPin)
    : maxBytes(maxBytes), timeout(timeout), followsRedirects(followsRedirects), tlsPin(std::move(tlsPin)) {}

std::expected<HTTPAnswer, ModelError> SameOriginHTTPClient::send(const HTTPRequest& request,
                                                                 std::stop_token stop) const {
  HTTPRequest current = request;
  int redirects = 0;
  for (;;) {
    auto answer = once(current, stop);
    if (!answer) return answer;
    const int status = answer->response.status;
    // 304 lies in the redirect range but means "not modified" and leads nowhere, so it is returned
    // as the answer.
    if (!followsRedirects || status < 300 || status > 399 || status == 304) return answer;

    auto location = answer->response.header("Location");
    auto target = location ? strict_url::resolve(current.url, *location) : std::nullopt;
    if (!target) return refusal("redirect without a usable address (HTTP " + std::to_string(status) + ")");
    // Comparing with the previous address is enough to hold the whole chain to the first origin,
    // because each earlier hop passed the same test.
    if (!key_redirect::sameOrigin(*target, current.url)) {
      return refusal(
          "redirect to another origin refused: the sign-in and configured headers are only sent to the configured "
          "server");
    }
    current.url = *target;
    // 307 and 308 repeat the method and body. After another redirect status, such as 303, a POST
    // goes on as a GET without a body.
    if (status != 307 && status != 308 && current.method != "GET" && current.method != "HEAD") {
      current.method = "GET";
      current.body.reset();
    }
    // Tested before counting, so ten redirects are followed and the eleventh is refused, which
    // makes eleven transfers at most.
    if (redirects == maxRedirects) return refusal("stopped after " + std::to_string(maxRedirects) + " redirects");
    ++redirects;
  }
}

std::expected<HTTPAnswer, ModelError> SameOriginHTTPClient::once(HTTPRequest request, std::stop_token stop) const {
  request.timeout = std::chrono::duration<double>(timeout);
  request.followRedirects = false;  // send() follows them itself, under its own rule
  net::TransferOptions options;
  // Shared between this function and the handshake callback, so it lives as long as either holds
  // it.
  auto refused = std::make_shared<PinRefusal>();
  if (!tlsPin.empty()) {
    options.tlsCheck = [pin = tlsPin, refused](x509_store_ctx_st* handshake) {
      std::string presented = tls_pin::leafFingerprint(handshake).value_or("unsupported key type");
      if (presented == pin) return true;
      refused->record(std::move(presented));
      return false;
    };
  }
  auto answer = net::wholeAnswer(request, std::move(options), std::move(stop), maxBytes);
  // Must come before `answer` is looked at: a refused handshake fails the transfer too, and
  // returning that failure would hide the key mismatch.
  if (auto presented = refused->presented()) {
    return refusal("server certificate key does not match tls_pin_sha256: the server sent " + *presented);
  }
  // A cut body is turned into a failure so that callers don't parse half an answer. With a limit
  // of 33,554,432 bytes the message says 32 MiB.
  if (answer && answer->bodyTruncated) {
    return refusal("the answer is larger than " + std::to_string(maxBytes / 1'048'576) + " MiB");
  }
  return answer;
}

}  // namespace quv
