// LineStream: the lines of a streamed answer, handed from the thread that receives them to the one that
// reads them in batches: each batch is one buffer holding several lines, so a line costs neither an
// allocation of its own nor a hand-off of its own. LineFeed is the producing end. The stream ends with a
// close or a ModelError; dropping the LineStream cancels its producer (see Channel).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/channel.h"
#include "engine/foundation/model_error.h"

namespace quv {

// Lines in one buffer: line i is bytes [ends[i-1], ends[i]) (from 0 for the first).
struct LineBatch {
  std::string bytes;
  std::vector<std::uint32_t> ends;

  void add(std::string_view line) {
    bytes.append(line);
    ends.push_back(static_cast<std::uint32_t>(bytes.size()));
  }
  std::size_t size() const { return ends.size(); }
  bool empty() const { return ends.empty(); }
  std::string_view line(std::size_t i) const {
    const std::uint32_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(bytes.data() + begin, ends[i] - begin);
  }
};

// The producing end; copies share one stream.
class LineFeed {
 public:
  LineFeed() = default;
  explicit LineFeed(Sender<LineBatch, ModelError> sender) : sender_(std::move(sender)) {}

  // False when the stream is closed or its reader is gone; the lines are dropped then. Never waits, even
  // past the stream's bound: a producer that must not block holds back with holdBack().
  bool push(LineBatch batch) const { return batch.empty() || sender_.pushOver(std::move(batch)); }
  // Whether the stream holds its bound of batches; when it does, `resume` is called once the reader takes them.
  bool holdBack(std::function<void()> resume) const { return sender_.holdBack(std::move(resume)); }
  // One line on its own (fakes and tests).
  bool push(std::string_view line) const {
    LineBatch batch;
    batch.add(line);
    return sender_.pushOver(std::move(batch));
  }
  void close() const { sender_.close(); }
  void fail(ModelError error) const { sender_.fail(std::move(error)); }
  bool consumerWaiting() const { return sender_.consumerWaiting(); }
  std::stop_token stopToken() const { return sender_.stopToken(); }
  bool cancelled() const { return sender_.cancelled(); }

 private:
  Sender<LineBatch, ModelError> sender_;
};

// The reading end, owned by one thread. A line handed out stays valid until the next pop.
class LineStream {
 public:
  LineStream() = default;
  explicit LineStream(Receiver<LineBatch, ModelError> receiver) : receiver_(std::move(receiver)) {}

  Popped<std::string_view> pop(std::stop_token stop = {}) { return popUntil(std::nullopt, stop); }
  Popped<std::string_view> popFor(std::chrono::nanoseconds timeout, std::stop_token stop = {}) {
    return popUntil(Clock::system().monotonic() + timeout, stop);
  }
  Popped<std::string_view> popUntil(std::optional<std::chrono::steady_clock::time_point> deadline,
                                    std::stop_token stop = {}) {
    while (!holding()) {
      Popped<LineBatch> next = receiver_.popUntil(deadline, stop);
      if (!next) return {next.status, std::nullopt};
      take(std::move(*next.value));
    }
    return {PopStatus::value, batch_.line(next_++)};
  }
  // A line only if one is waiting.
  std::optional<std::string_view> tryPop() {
    while (!holding()) {
      std::optional<LineBatch> next = receiver_.tryPop();
      if (!next) return std::nullopt;
      take(std::move(*next));
    }
    return batch_.line(next_++);
  }

  std::optional<ModelError> error() const { return receiver_.error(); }
  bool finished() const { return !holding() && receiver_.finished(); }
  void cancel() {
    receiver_.cancel();
    batch_ = {};
    next_ = 0;
  }
  explicit operator bool() const { return static_cast<bool>(receiver_); }

 private:
  bool holding() const { return next_ < batch_.size(); }
  void take(LineBatch batch) {
    batch_ = std::move(batch);
    next_ = 0;
  }

  Receiver<LineBatch, ModelError> receiver_;
  LineBatch batch_;  // the batch being handed out; [next_, size) not yet
  std::size_t next_ = 0;
};

// `bound`: the most batches the stream holds before its producer is asked to hold back (0: no bound).
inline std::pair<LineFeed, LineStream> makeLineStream(std::size_t bound = 0) {
  auto [sender, receiver] = makeChannel<LineBatch, ModelError>(bound);
  return {LineFeed(std::move(sender)), LineStream(std::move(receiver))};
}

}  // namespace quv
