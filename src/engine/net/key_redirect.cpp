#include "engine/net/key_redirect.h"

#include "engine/net/strict_url.h"
#include "engine/net/whole_answer.h"

namespace quv::key_redirect {

namespace {
// Constant data, with nothing to tear down at exit: a request may still be redirected while the process ends.
constexpr std::string_view kKeyHeaders[] = {"Authorization", "Proxy-Authorization", "X-Api-Key",
                                            "X-Subscription-Token", "Private-Token"};
}  // namespace

std::span<const std::string_view> keyHeaders() { return kKeyHeaders; }

bool sameOrigin(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return false;
  auto left = strict_url::parse(*a);
  auto right = strict_url::parse(*b);
  if (!left || !right) return false;
  return left->scheme == right->scheme && left->host == right->host && left->effectivePort() == right->effectivePort();
}

HTTPRequest redirected(HTTPRequest request, const std::optional<std::string>& from) {
  if (sameOrigin(request.url, from)) return request;
  for (const auto& name : keyHeaders()) httpheaders::remove(request.headers, name);
  return request;
}

std::optional<HTTPRequest> follow(const HTTPRequest& current, const std::string& firstURL, int status,
                                  const std::optional<std::string>& location) {
  if (!current.followRedirects) return std::nullopt;  // the caller takes the 3xx as the answer
  if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return std::nullopt;
  if (!location || location->empty()) return std::nullopt;
  auto target = strict_url::resolve(current.url, *location);
  if (!target || !strict_url::isHTTP(*target)) return std::nullopt;

  HTTPRequest next = current;
  next.url = *target;
  bool toGet = (status == 303 && current.method != "HEAD") || ((status == 301 || status == 302) && current.method == "POST");
  if (toGet) {
    next.method = "GET";
    next.body.reset();
    for (const char* name : {"Content-Type", "Content-Length", "Content-Encoding", "Content-Language", "Content-Location"}) {
      httpheaders::remove(next.headers, name);
    }
  } else if (next.body && !next.body->empty() && !sameOrigin(next.url, firstURL)) {
    // A body that moves with a 307/308 may hold a device code or a refresh token: it never leaves the origin.
    return std::nullopt;
  }
  return redirected(std::move(next), firstURL);
}

std::expected<HTTPAnswer, ModelError> data(const HTTPRequest& request, std::stop_token stop, std::size_t maxBodyBytes) {
  return net::wholeAnswer(request, {}, std::move(stop), maxBodyBytes);
}

}  // namespace quv::key_redirect
