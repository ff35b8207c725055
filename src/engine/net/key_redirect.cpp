#include "engine/net/key_redirect.h"

#include <condition_variable>
#include <mutex>

#include "engine/net/curl_session.h"
#include "engine/net/strict_url.h"

namespace quv::key_redirect {

const std::vector<std::string>& keyHeaders() {
  static const std::vector<std::string> names{"Authorization", "Proxy-Authorization", "X-Api-Key",
                                              "X-Subscription-Token", "Private-Token"};
  return names;
}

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

namespace {

// Collects a whole answer for `data`.
class Collector final : public net::TransferEvents {
 public:
  explicit Collector(std::size_t cap) : cap_(cap) {}

  void response(const HTTPResponse& head) override { answer_.response = head; }
  bool body(std::string_view bytes) override {
    std::size_t room = cap_ - answer_.body.size();
    if (bytes.size() > room) {
      answer_.body.append(bytes.substr(0, room));
      answer_.bodyTruncated = true;
      return false;
    }
    answer_.body.append(bytes);
    return true;
  }
  void complete(std::optional<TransportFailure> failure) override {
    {
      std::lock_guard g(lock);
      failure_ = std::move(failure);
      done_ = true;
    }
    changed_.notify_all();
  }

  std::expected<HTTPAnswer, ModelError> wait(std::stop_token stop, net::CurlSession::TransferID id) {
    std::stop_callback onStop(stop, [id] { net::CurlSession::shared().cancel(id); });
    std::unique_lock g(lock);
    changed_.wait(g, [&] { return done_; });
    // Stopping on our own at the cap is not a failure: the answer is marked truncated.
    if (failure_ && !(answer_.bodyTruncated && failure_->kind == TransportFailure::Kind::canceled && !stop.stop_requested())) {
      return std::unexpected(ModelError(*failure_));
    }
    return std::move(answer_);
  }

 private:
  std::mutex lock;
  std::condition_variable changed_;
  const std::size_t cap_;
  HTTPAnswer answer_;
  std::optional<TransportFailure> failure_;
  bool done_ = false;
};

}  // namespace

std::expected<HTTPAnswer, ModelError> data(const HTTPRequest& request, std::stop_token stop, std::size_t maxBodyBytes) {
  if (!strict_url::isHTTP(request.url)) return std::unexpected(ModelError(ProviderError::invalidResponse("not an HTTP response")));
  if (stop.stop_requested()) {
    return std::unexpected(ModelError(net::canceledFailure()));
  }
  auto collector = std::make_shared<Collector>(maxBodyBytes);
  auto id = net::CurlSession::shared().start(request, collector);
  return collector->wait(stop, id);
}

}  // namespace quv::key_redirect
