/*
 * Holds messages in order, hands each out once unless it is put back, and sorts failed sends by
 * whether the server may have received them. Entries leave through takeNext or takeExpired, and
 * both record the id in handedOut_, which enqueue consults to refuse a repeat; restore removes
 * that record and clear wipes them all. No timer runs here: the caller passes the time in, and an
 * overdue entry keeps its place and counts towards the capacity until takeExpired is called.
 */
#include "core/composer/send_queue.h"

#include <algorithm>
#include <chrono>

#include "engine/foundation/url_loading_code.h"

namespace quv {

namespace {

double secondsBetween(WallTime from, WallTime to) { return std::chrono::duration<double>(to - from).count(); }

}  // namespace

SendQueue::SendQueue(std::int64_t capacity, double lifetime)
    : capacity_(std::max<std::int64_t>(capacity, 1)), lifetime_(lifetime) {}

std::size_t SendQueue::count(std::string_view sessionID) const {
  return static_cast<std::size_t>(
      std::count_if(items_.begin(), items_.end(), [&](const PendingSend& s) { return s.sessionID == sessionID; }));
}

bool SendQueue::expired(const PendingSend& send, WallTime now) const {
  // The comparison is strict: with a lifetime of 600, an entry aged exactly 600 seconds can still
  // be sent, although nextExpiry already reports 0 for it.
  return secondsBetween(send.enqueuedAt, now) > lifetime_;
}

SendQueueAdd SendQueue::enqueue(PendingSend send) {
  if (handedOut_.contains(send.requestId)) return SendQueueAdd::duplicate;
  if (std::any_of(items_.begin(), items_.end(), [&](const PendingSend& s) { return s.requestId == send.requestId; }))
    return SendQueueAdd::duplicate;
  if (static_cast<std::int64_t>(items_.size()) >= capacity_) return SendQueueAdd::full;
  items_.push_back(std::move(send));
  return SendQueueAdd::queued;
}

std::vector<PendingSend> SendQueue::takeExpired(WallTime now) {
  std::vector<PendingSend> gone;
  std::vector<PendingSend> kept;
  for (PendingSend& send : items_) {
    if (expired(send, now)) gone.push_back(std::move(send));
    else kept.push_back(std::move(send));
  }
  items_ = std::move(kept);
  // Recording the expired ids makes a later enqueue of the same request a duplicate.
  for (const PendingSend& send : gone) handedOut_.insert(send.requestId);
  return gone;
}

std::optional<PendingSend> SendQueue::takeNext(WallTime now, const std::function<bool(const PendingSend&)>& canSend) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    // Overdue entries are skipped rather than removed, so that takeExpired can still return them
    // to the caller.
    if (expired(*it, now) || handedOut_.contains(it->requestId)) continue;
    if (!canSend(*it)) continue;
    // The entry is moved out before erase, which invalidates the iterator; the return then ends
    // the loop.
    PendingSend out = std::move(*it);
    items_.erase(it);
    handedOut_.insert(out.requestId);
    return out;
  }
  return std::nullopt;
}

void SendQueue::restore(const PendingSend& send) {
  // Nothing erased means the id was not out, so restoring the same entry twice inserts it once.
  // The entry keeps its enqueuedAt, so its age goes on counting.
  if (handedOut_.erase(send.requestId) == 0) return;
  items_.insert(items_.begin(), send);
}

std::size_t SendQueue::clear() {
  const std::size_t held = items_.size();
  items_.clear();
  handedOut_.clear();
  return held;
}

std::optional<double> SendQueue::nextExpiry(WallTime now) const {
  if (items_.empty()) return std::nullopt;
  // The front entry need not be the oldest, because enqueue accepts whatever time the caller has
  // set.
  const auto oldest = std::min_element(items_.begin(), items_.end(), [](const PendingSend& a, const PendingSend& b) {
    return a.enqueuedAt < b.enqueuedAt;
  });
  return std::max(lifetime_ - secondsBetween(oldest->enqueuedAt, now), 0.0);
}

namespace send_classifier {

SendFailureClass classify(std::optional<std::string_view> errorKind) {
  if (errorKind && (*errorKind == "connection" || *errorKind == "timeout")) return SendFailureClass::uncertain;
  return SendFailureClass::other;
}

SendFailureClass classify(std::optional<int> urlErrorCode, bool firstCallOfRun, bool anyResponseByte) {
  if (!urlErrorCode) return SendFailureClass::other;
  switch (*urlErrorCode) {
    case url_loading::cannotFindHost:
    case url_loading::cannotConnectToHost:
    case url_loading::dnsLookupFailed:
    case url_loading::notConnectedToInternet:
      // Failing to connect proves little after an earlier call of the run or a received byte,
      // since the server may already have acted on the request.
      return firstCallOfRun && !anyResponseByte ? SendFailureClass::notReached : SendFailureClass::uncertain;
    case url_loading::timedOut:
    case url_loading::networkConnectionLost:
      return SendFailureClass::uncertain;
    default:
      return SendFailureClass::other;
  }
}

SendFailureClass classify(const TransportFailure& failure, bool firstCallOfRun, bool anyResponseByte) {
  return classify(url_loading::of(failure), firstCallOfRun, anyResponseByte);
}

bool mayHold(bool deviceOffline, bool hasImagesOrFiles) { return deviceOffline && !hasImagesOrFiles; }

}  // namespace send_classifier

namespace send_queue_log {

std::string line(std::string_view event, const std::optional<std::string>& requestId, std::int64_t count) {
  std::string out = "send-queue ";
  out += event;
  if (requestId) {
    out += " id=";
    out += *requestId;
  }
  out += " count=";
  out += std::to_string(count);
  return out;
}

void write(Logger& log, std::string_view event, const std::optional<std::string>& requestId, std::int64_t count) {
  log.info(line(event, requestId, count));
}

}  // namespace send_queue_log
}  // namespace quv
