// The offline send queue: messages held while the connection is marked lost and sent once, automatically,
// when it comes back; the classification of a failed send (did the request reach the server?); and the
// one-line diagnostic log text of every change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/base/system_log.h"
#include "engine/foundation/transport_failure.h"

namespace quv {

struct PendingSend {
  std::string requestId;  // the send request's UUID, upper case; equal ids are the same request
  std::string sessionID;
  std::string text;
  WallTime enqueuedAt;
  friend bool operator==(const PendingSend&, const PendingSend&) = default;
};

enum class SendQueueAdd { queued, duplicate, full };

// A plain value; its owner serialises access. Ids handed out or expired are remembered until restored or
// cleared, so one request can never be queued, and so sent, twice.
class SendQueue {
 public:
  static constexpr std::int64_t maxCount = 10;
  static constexpr double maxAge = 600;  // seconds

  // A capacity below 1 is taken as 1; `lifetime` is in seconds.
  SendQueue(std::int64_t capacity, double lifetime);

  const std::vector<PendingSend>& items() const { return items_; }
  std::size_t count() const { return items_.size(); }
  std::size_t count(std::string_view sessionID) const;
  bool isEmpty() const { return items_.empty(); }
  std::int64_t capacity() const { return capacity_; }
  double lifetime() const { return lifetime_; }

  // Appends at the back; a known id is a duplicate even when the queue is full.
  SendQueueAdd enqueue(PendingSend send);
  // Removes and returns the entries older than the lifetime, in queue order.
  std::vector<PendingSend> takeExpired(WallTime now);
  // Hands out the first entry, from the front, that has not expired and that `canSend` accepts; refused
  // entries keep their places. The predicate is called synchronously and not kept.
  std::optional<PendingSend> takeNext(WallTime now, const std::function<bool(const PendingSend&)>& canSend);
  // Puts a handed-out entry back at the front (beyond the capacity if need be); anything else is ignored.
  void restore(const PendingSend& send);
  // Empties the queue and forgets every id; the number of entries it held.
  std::size_t clear();
  // Seconds until the oldest entry expires (0 when overdue); absent for an empty queue.
  std::optional<double> nextExpiry(WallTime now) const;

 private:
  bool expired(const PendingSend& send, WallTime now) const;

  std::vector<PendingSend> items_;
  std::set<std::string, std::less<>> handedOut_;
  std::int64_t capacity_;
  double lifetime_;
};

enum class SendFailureClass {
  notReached,  // the request certainly did not reach the server: sending again cannot duplicate it
  uncertain,   // the connection failed in a way that leaves open whether the server got the request
  other,       // not a connection failure, or nothing is known
};

namespace send_classifier {

// By a failed run's short error kind: "connection" and "timeout" (exactly) are uncertain, all else other.
SendFailureClass classify(std::optional<std::string_view> errorKind);
// By a URL-loading error code (url_loading_code.h): host not found, cannot connect, DNS failed and not
// connected are notReached on the run's first call before any response byte, else uncertain; timed out and
// connection lost are uncertain; every other code, and none, is other.
SendFailureClass classify(std::optional<int> urlErrorCode, bool firstCallOfRun, bool anyResponseByte);
// The same for a transport failure, read through the one mapping of libcurl codes to URL-loading codes.
SendFailureClass classify(const TransportFailure& failure, bool firstCallOfRun, bool anyResponseByte);
// A message may be held when the device is offline and it carries no images or files.
bool mayHold(bool deviceOffline, bool hasImagesOrFiles);

}  // namespace send_classifier

namespace send_queue_log {

// The events the app logs.
inline constexpr std::string_view held = "held";
inline constexpr std::string_view send = "send";
inline constexpr std::string_view expired = "expired";
inline constexpr std::string_view cleared = "cleared";

// "send-queue <event>[ id=<request id>] count=<count>".
std::string line(std::string_view event, const std::optional<std::string>& requestId, std::int64_t count);
// Writes that line to `log` at the informational level.
void write(Logger& log, std::string_view event, const std::optional<std::string>& requestId, std::int64_t count);

}  // namespace send_queue_log
}  // namespace quv
