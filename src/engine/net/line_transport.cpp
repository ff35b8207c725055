#include "engine/net/line_transport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <stop_token>
#include <vector>

#include "engine/base/text.h"
#include "engine/net/curl_session.h"
#include "engine/net/line_splitter.h"
#include "engine/net/strict_url.h"

namespace quv {

namespace {

// Each piece of the body goes to the reader as one batch of the lines it completes.
class LineEvents final : public net::TransferEvents {
 public:
  explicit LineEvents(LineFeed sink) : sink_(std::move(sink)) {}

  void armCancel(net::CurlSession::TransferID id) {
    id_ = id;
    cancelHook_ = std::make_unique<std::stop_callback<std::function<void()>>>(
        sink_.stopToken(), std::function<void()>([id] { net::CurlSession::shared().cancel(id); }));
  }

  // A successful answer whose reader holds its bound of pieces waits for the reader to take them.
  bool holdBack() override {
    const net::CurlSession::TransferID id = id_;
    if (id == 0 || !succeeded()) return false;
    return sink_.holdBack([id] { net::CurlSession::shared().resume(id); });
  }

  void response(const HTTPResponse& head) override {
    status_ = head.status;
    retryAfter_ = head.header("Retry-After");
  }

  bool body(std::string_view bytes) override {
    // A piece without a break that would take the unfinished line past the limit is refused before it is
    // held: the line cannot end in it.
    if (splitter_.pendingBytes() + bytes.size() > CurlLineTransport::maxLineBytes && !mayBreak(bytes)) {
      return refuse();
    }
    batch_.bytes.reserve(bytes.size());
    splitter_.feed(bytes, batch_);
    if (overlong()) return refuse();
    return deliver();
  }

  void complete(std::optional<TransportFailure> failure) override {
    if (refused_) return;  // the stream has failed already; the transfer was stopped for it
    if (failure) {
      sink_.fail(ModelError(std::move(*failure)));
      return;
    }
    splitter_.finish(batch_);
    deliver();
    if (succeeded()) {
      sink_.close();
    } else if (status_ == 429) {
      sink_.fail(ModelError(ProviderError::rateLimited(retryAfter_.value_or(""), std::move(errorBody_))));
    } else {
      sink_.fail(ModelError(ProviderError::http(status_, std::move(errorBody_))));
    }
  }

 private:
  bool succeeded() const { return status_ >= 200 && status_ <= 299; }

  // Ends the stream with the line's refusal; false stops the transfer.
  bool refuse() {
    refused_ = true;
    sink_.fail(ModelError(ProviderError::invalidResponse(
        "stream line longer than " + std::to_string(CurlLineTransport::maxLineBytes) + " bytes")));
    return false;
  }

  // Whether a piece holds a line break (or the end of one begun in the piece before).
  static bool mayBreak(std::string_view bytes) {
    constexpr std::string_view breaks = "\n\r\v\f\x85\xA8\xA9";
    return bytes.find_first_of(breaks) != std::string_view::npos;
  }

  // A line over the limit is held, unfinished, or was completed by the piece at hand.
  bool overlong() const {
    if (splitter_.pendingBytes() > CurlLineTransport::maxLineBytes) return true;
    for (std::size_t i = 0; i < batch_.size(); ++i) {
      if (batch_.line(i).size() > CurlLineTransport::maxLineBytes) return true;
    }
    return false;
  }

  bool deliver() {
    bool more = true;
    if (succeeded()) {
      more = sink_.push(std::move(batch_));
    } else {
      for (std::size_t i = 0; i < batch_.size() && errorCharacters_ < CurlLineTransport::errorBodyCharacters;
           ++i) {
        // The whole failed answer is read; only its start is kept.
        const std::string_view line = batch_.line(i);
        errorCharacters_ += text::graphemeCount(line) + 1;
        errorBody_ += line;
        errorBody_ += '\n';
      }
    }
    batch_ = sink_.emptyBatch();
    return more && !sink_.cancelled();
  }

  LineFeed sink_;
  std::atomic<net::CurlSession::TransferID> id_{0};  // known once the transfer started
  std::unique_ptr<std::stop_callback<std::function<void()>>> cancelHook_;
  net::LineSplitter splitter_;
  LineBatch batch_;
  int status_ = 0;
  std::optional<std::string> retryAfter_;
  std::string errorBody_;
  std::size_t errorCharacters_ = 0;
  bool refused_ = false;
};

}  // namespace

LineStream CurlLineTransport::lines(HTTPRequest request) const {
  // The splitter repairs every line it cuts, so the lines are well-formed UTF-8.
  auto [sink, stream] = makeLineStream(heldPieces, true);
  if (!strict_url::isHTTP(request.url)) {
    // Not an HTTP answer at all: nothing is fetched.
    sink.fail(ModelError(ProviderError::http(0, "")));
    return std::move(stream);
  }
  auto events = std::make_shared<LineEvents>(sink);
  auto id = net::CurlSession::shared().start(std::move(request), events);
  events->armCancel(id);
  return std::move(stream);
}

}  // namespace quv
