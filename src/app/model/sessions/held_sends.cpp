// Messages held while the network is down: held at the send, sent once each when the connection comes back
// or a run ends, dropped after their lifetime, and discarded when the account changes. Diagnostic lines go
// to the system log under "send-queue".
#include <QtCore/QPointer>

#include <algorithm>
#include <chrono>

#include "app/model/app_model.h"
#include "app/model/sessions/state/model_texts.h"
#include "core/settings/quv_strings.h"
#include "engine/base/ids.h"

namespace quv::app {
namespace {

// The margin after a held message's lifetime before the timer drops it.
constexpr double expiryMargin = 1.0;  // seconds

}  // namespace

AppModel::Hold AppModel::holdWhileOffline(const std::string& text, const std::string& session, bool extras) {
  listenForSendRecovery();
  if (!connectionEvents().isOffline() || extras) return Hold::goOn;
  PendingSend held{env_.uuid ? env_.uuid() : ids::uuidUpper(), session, text, env_.clock->now()};
  const std::string requestId = held.requestId;
  switch (s_.sendQueue.enqueue(std::move(held))) {
    case SendQueueAdd::queued:
      if (env_.log) {
        send_queue_log::write(*env_.log, send_queue_log::held, requestId,
                              static_cast<std::int64_t>(s_.sendQueue.count()));
      }
      heldChanged();
      setNotice(QuvStrings::t(model_texts::heldKey, {}, "ko"));
      scheduleSendExpiry();
      return Hold::held;
    case SendQueueAdd::duplicate:
      return Hold::held;
    case SendQueueAdd::full:
      break;
  }
  // Refused rather than sent into a network that is down: the draft stays in the composer.
  setNotice(QuvStrings::t(model_texts::heldFullKey, {{"max", std::to_string(s_.sendQueue.capacity())}}, "ko"));
  return Hold::refused;
}

bool AppModel::heldMaySend(const PendingSend& held) const {
  const std::string& id = held.sessionID;
  if (s_.runs->contains(id)) return false;
  if (std::ranges::find(*s_.openIDs, id) == s_.openIDs->end()) return false;
  if (*s_.selectedID != id) return true;
  return !topics_.dispatch->attachedDispatchRequest().has_value();
}

void AppModel::flushHeldSends() {
  QUV_REQUIRE_MAIN_THREAD();
  if (s_.sendQueue.isEmpty()) return;
  dropExpiredHeld();
  if (connectionEvents().isOffline()) return;
  // A refused send goes back to the front and ends this flush: the held messages keep their order, and the
  // next flush (a reconnect, a run's end) tries again from it.
  while (auto next = s_.sendQueue.takeNext(env_.clock->now(),
                                           [&](const PendingSend& held) { return heldMaySend(held); })) {
    if (env_.log) {
      send_queue_log::write(*env_.log, send_queue_log::send, next->requestId,
                            static_cast<std::int64_t>(s_.sendQueue.count()));
    }
    const bool sent = send(next->text, {}, {}, next->sessionID);
    if (!sent) s_.sendQueue.restore(*next);
    heldChanged();
    if (!sent) break;
  }
  heldChanged();
}

void AppModel::heldChanged() {
  StringMap<int> counts;
  for (const PendingSend& held : s_.sendQueue.items()) ++counts[held.sessionID];
  s_.heldBySession = std::move(counts);
}

void AppModel::listenForSendRecovery() {
  if (s_.sendListener) return;
  QPointer<AppModel> self(this);
  s_.sendListener = connectionEvents().listen([self](ReconnectEvent) {
    if (self) self->flushHeldSends();
  });
}

void AppModel::scheduleSendExpiry() {
  s_.sendExpiryTimer.stop();
  const std::optional<double> seconds = s_.sendQueue.nextExpiry(env_.clock->now());
  if (!seconds) return;
  const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(*seconds + expiryMargin));
  s_.sendExpiryTimer = env_.timers->after(delay, this, [this] {
    dropExpiredHeld();
    scheduleSendExpiry();
  });
}

void AppModel::dropExpiredHeld() {
  const std::vector<PendingSend> expired = s_.sendQueue.takeExpired(env_.clock->now());
  if (expired.empty()) return;
  const auto count = static_cast<std::int64_t>(expired.size());
  if (env_.log) send_queue_log::write(*env_.log, send_queue_log::expired, std::nullopt, count);
  heldChanged();
  setNotice(QuvStrings::t(model_texts::heldExpiredKey,
                          {{"minutes", std::string(model_texts::heldMinutes)}, {"count", std::to_string(count)}}, "ko"));
}

void AppModel::clearHeldSends() {
  const std::size_t dropped = s_.sendQueue.clear();
  s_.sendExpiryTimer.stop();
  if (dropped > 0 && env_.log) {
    send_queue_log::write(*env_.log, send_queue_log::cleared, std::nullopt, static_cast<std::int64_t>(dropped));
  }
  heldChanged();
}

}  // namespace quv::app
