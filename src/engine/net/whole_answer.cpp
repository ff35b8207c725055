/*
 * Turns the event-driven shared session into one blocking call. wholeAnswer starts a transfer with
 * a Collector, whose callbacks fill the answer, and wait sleeps until complete has reported the
 * end. The caller's stop request cancels the transfer.
 */
#include "engine/net/whole_answer.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "engine/net/strict_url.h"

namespace quv::net {

namespace {

class Collector final : public TransferEvents {
 public:
  explicit Collector(std::size_t cap) : cap_(cap) {}

  void response(const HTTPResponse& head) override { answer_.response = head; }
  bool body(std::string_view bytes) override {
    // The body never grows past cap_, so this cannot wrap. With a cap of 10 and 8 bytes held, a
    // chunk of 5 adds 2 and returns false; a chunk of 2 fits exactly and is not marked truncated.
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
      // The callbacks fill answer_ without the lock, so wait reads it only after seeing done_ set
      // under this lock.
      std::lock_guard g(lock);
      failure_ = std::move(failure);
      done_ = true;
    }
    changed_.notify_all();
  }

  std::expected<HTTPAnswer, ModelError> wait(std::stop_token stop, CurlSession::TransferID id) {
    // Declared before the lock, so its destructor, which waits for a running callback, runs after
    // the lock is released.
    std::stop_callback onStop(stop, [id] { CurlSession::shared().cancel(id); });
    std::unique_lock g(lock);
    changed_.wait(g, [&] { return done_; });
    // Stopping on our own at the cap is not a failure: the answer is marked truncated.
    if (failure_ &&
        !(answer_.bodyTruncated && failure_->kind == TransportFailure::Kind::canceled && !stop.stop_requested())) {
      // A cancellation that the caller asked for is still an error, even if the cap was reached as
      // well.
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

std::expected<HTTPAnswer, ModelError> wholeAnswer(const HTTPRequest& request, TransferOptions options,
                                                  std::stop_token stop, std::size_t maxBodyBytes) {
  if (!strict_url::isHTTP(request.url))
    return std::unexpected(ModelError(ProviderError::invalidResponse("not an HTTP response")));
  if (stop.stop_requested()) return std::unexpected(ModelError(canceledFailure()));
  auto collector = std::make_shared<Collector>(maxBodyBytes);
  auto id = CurlSession::shared().start(request, collector, std::move(options));
  return collector->wait(stop, id);
}

}  // namespace quv::net
