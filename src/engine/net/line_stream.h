// LineStream: the lines of a streamed answer, handed from the thread that receives them to the one that
// reads them in batches: each batch is one buffer holding several lines, so a line costs neither an
// allocation of its own nor a hand-off of its own. LineFeed is the producing end. The stream ends with a
// close or a ModelError; dropping the LineStream cancels its producer (see Channel). A batch the reader is
// done with goes back to the producer to be filled again, so the buffers stay on the producer's side instead of
// being made on one thread and freed on the other for every batch.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
  // Empties the batch, keeping its room.
  void clear() {
    bytes.clear();
    ends.clear();
  }
};

// Batches a reader is done with, empty and with their room, for the producer to fill again; a few at most.
class SpareBatches {
 public:
  // A batch to fill: one given back, or a new one.
  LineBatch take() {
    std::lock_guard g(lock_);
    if (spares_.empty()) return {};
    LineBatch batch = std::move(spares_.back());
    spares_.pop_back();
    return batch;
  }
  // Keeps `batch` (emptied, its room kept) unless enough are kept or its room is too big to hold on to.
  void giveBack(LineBatch batch) {
    if (batch.bytes.capacity() > keptBytes) return;
    batch.clear();
    std::lock_guard g(lock_);
    if (spares_.size() < kept) spares_.push_back(std::move(batch));
  }

 private:
  static constexpr std::size_t kept = 2;
  static constexpr std::size_t keptBytes = std::size_t{1} << 20;
  std::mutex lock_;
  std::vector<LineBatch> spares_;
};

// The producing end; copies share one stream.
class LineFeed {
 public:
  LineFeed() = default;
  explicit LineFeed(Sender<LineBatch, ModelError> sender, std::shared_ptr<SpareBatches> spares = nullptr)
      : sender_(std::move(sender)), spares_(std::move(spares)) {}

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
  // An empty batch to fill, with the room of one the reader gave back when there is one.
  LineBatch emptyBatch() const { return spares_ ? spares_->take() : LineBatch(); }
  void close() const { sender_.close(); }
  void fail(ModelError error) const { sender_.fail(std::move(error)); }
  bool consumerWaiting() const { return sender_.consumerWaiting(); }
  std::stop_token stopToken() const { return sender_.stopToken(); }
  bool cancelled() const { return sender_.cancelled(); }

 private:
  Sender<LineBatch, ModelError> sender_;
  std::shared_ptr<SpareBatches> spares_;
};

// The reading end, owned by one thread. A line handed out stays valid until the next pop.
class LineStream {
 public:
  LineStream() = default;
  // `wellFormedUTF8`: the producer hands on only lines of well-formed UTF-8 (it repairs them).
  explicit LineStream(Receiver<LineBatch, ModelError> receiver, std::shared_ptr<SpareBatches> spares = nullptr,
                      bool wellFormedUTF8 = false)
      : receiver_(std::move(receiver)), spares_(std::move(spares)), wellFormedUTF8_(wellFormedUTF8) {}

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
  // Every line is well-formed UTF-8: readers of its text need not check it again.
  bool wellFormedUTF8() const { return wellFormedUTF8_; }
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
    LineBatch done = std::exchange(batch_, std::move(batch));
    if (spares_) spares_->giveBack(std::move(done));
    next_ = 0;
  }

  Receiver<LineBatch, ModelError> receiver_;
  std::shared_ptr<SpareBatches> spares_;
  LineBatch batch_;  // the batch being handed out; [next_, size) not yet
  std::size_t next_ = 0;
  bool wellFormedUTF8_ = false;
};

// `bound`: the most batches the stream holds before its producer is asked to hold back (0: no bound).
// `wellFormedUTF8`: the producer pushes only lines of well-formed UTF-8 (see LineStream::wellFormedUTF8).
inline std::pair<LineFeed, LineStream> makeLineStream(std::size_t bound = 0, bool wellFormedUTF8 = false) {
  auto [sender, receiver] = makeChannel<LineBatch, ModelError>(bound);
  auto spares = std::make_shared<SpareBatches>();
  return {LineFeed(std::move(sender), spares), LineStream(std::move(receiver), std::move(spares), wellFormedUTF8)};
}

}  // namespace quv
