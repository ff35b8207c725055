#include "engine/dispatch/push_connection.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/dispatch/push_lines.h"
#include "engine/net/curl_session.h"

namespace quv {

namespace {

TransportFailure badServerResponse() {
  return TransportFailure{TransportFailure::Kind::other, 0, "bad server response"};
}

// The events of one transfer: the head for the waiting opener, the body cut into lines for the reader.
class PushTransfer final : public net::TransferEvents {
 public:
  explicit PushTransfer(LineFeed feed) : feed_(std::move(feed)) {}

  // Cancels the transfer as soon as the reader drops its lines.
  void armCancel(net::CurlSession::TransferID id) {
    cancelOnDrop_ = std::make_unique<std::stop_callback<std::function<void()>>>(
        feed_.stopToken(), std::function<void()>([id] { net::CurlSession::shared().cancel(id); }));
  }

  void response(const HTTPResponse& head) override {
    {
      std::lock_guard guard(lock);
      if (head.status > 0) head_ = head;
      headSeen_ = true;
    }
    changed_.notify_all();
  }

  bool body(std::string_view bytes) override {
    cutter_.feed(bytes, batch_);
    const bool more = feed_.push(std::move(batch_));
    batch_ = feed_.emptyBatch();
    return more && !feed_.cancelled();
  }

  void complete(std::optional<TransportFailure> failure) override {
    {
      std::lock_guard guard(lock);
      done_ = true;
      failure_ = std::move(failure);
    }
    changed_.notify_all();
    // A failure after the head reads as the end of the lines; what is left without a line feed is dropped.
    feed_.close();
  }

  // Waits for the head or the end; a stop or the head limit make `gaveUp` true first.
  std::expected<HTTPResponse, TransportFailure> awaitHead() {
    std::unique_lock guard(lock);
    changed_.wait(guard, [&] { return head_ || headSeen_ || done_ || gaveUp_; });
    if (head_) return *head_;
    if (gaveUp_) return std::unexpected(net::canceledFailure());
    if (failure_) return std::unexpected(*failure_);
    return std::unexpected(badServerResponse());
  }

  // Gives up waiting unless the head is in already; true when it gave up.
  bool giveUp() {
    {
      std::lock_guard guard(lock);
      if (head_ || headSeen_ || done_) return false;
      gaveUp_ = true;
    }
    changed_.notify_all();
    return true;
  }

 private:
  LineFeed feed_;
  std::unique_ptr<std::stop_callback<std::function<void()>>> cancelOnDrop_;
  PushLineCutter cutter_;  // session thread only
  LineBatch batch_;        // session thread only
  std::mutex lock;
  std::condition_variable changed_;
  std::optional<HTTPResponse> head_;
  bool headSeen_ = false;  // a head came, possibly not a usable one
  bool done_ = false;
  bool gaveUp_ = false;
  std::optional<TransportFailure> failure_;
};

}  // namespace

namespace push_connection {

std::expected<PushConnection, TransportFailure> open(HTTPRequest request, std::stop_token stop, Clock& clock) {
  if (stop.stop_requested()) return std::unexpected(net::canceledFailure());
  auto [feed, lines] = makeLineStream();
  auto transfer = std::make_shared<PushTransfer>(feed);
  request.followRedirects = false;
  request.totalTimeout.reset();
  const auto id = net::CurlSession::shared().start(std::move(request), transfer);
  transfer->armCancel(id);
  auto cancel = [id] { net::CurlSession::shared().cancel(id); };
  auto abandon = [transfer, cancel] {
    if (transfer->giveUp()) cancel();
  };

  std::expected<HTTPResponse, TransportFailure> head;
  {
    std::jthread watchdog([&clock, abandon](std::stop_token watching) {
      if (clock.sleepFor(headLimit, watching)) abandon();
    });
    std::stop_callback onStop(stop, abandon);
    head = transfer->awaitHead();
  }
  if (!head) {
    cancel();
    return std::unexpected(head.error());
  }
  PushConnection connection;
  connection.status = head->status;
  connection.contentType = head->header("Content-Type").value_or("");
  connection.retryAfter = head->header("Retry-After");
  connection.lines = std::move(lines);
  connection.close = cancel;
  return connection;
}

PushOpener opener(std::shared_ptr<Clock> clock) {
  return [clock = std::move(clock)](HTTPRequest request, std::stop_token stop) {
    return open(std::move(request), std::move(stop), *clock);
  };
}

}  // namespace push_connection

}  // namespace quv
