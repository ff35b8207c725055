// The usage figures of the shown session: totals read from its transcript on a worker, one read at a time,
// with the figures of calls still running added on top. Every refresh raises the token, so a read that
// another refresh overtook is dropped and exactly one more read follows the burst.
#include <QtCore/QPointer>

#include "app/model/account/account_models.h"
#include "app/model/account/texts/account_texts.h"
#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"

namespace quv::app {

void AccountModels::renewUsageToken() { ++usageToken_; }

void AccountModels::refreshUsage() {
  ++usageToken_;
  SessionsAndRuns& s = model_.state();
  const std::optional<std::string> shown = *s.selectedID;
  if (!shown) {
    s.usage = SessionUsage{};
    return;
  }
  if (usageReading_) {
    usageDirty_ = true;
    return;
  }
  usageReading_ = true;
  usageDirty_ = false;
  usageRead(*shown, usageToken_);
}

QCoro::Task<> AccountModels::usageRead(std::string session, std::int64_t token) {
  QPointer self(this);
  auto read = [store = model_.state().workspace->store(), session, gate = options_.usageReadGate,
               timing = &model_.timing()](std::stop_token) -> std::optional<SessionUsage> {
    if (gate) gate(session);
    auto events = timing->sample(account_texts::usageRead, [&] { return store.read(session); });
    if (!events) return std::nullopt;
    return SessionUsage::of(*events);
  };
  std::optional<std::optional<SessionUsage>> got = co_await onWorker(*model_.env().workers, this, std::move(read));
  if (!self) co_return;
  usageReading_ = false;
  SessionsAndRuns& s = model_.state();
  if (token == usageToken_ && *s.selectedID == session) {
    if (got && *got) {
      s.usage = **got;
      addLiveUsage(session);
    } else {
      s.usage = SessionUsage{};
    }
  }
  if (usageDirty_) {
    usageDirty_ = false;
    refreshUsage();
  }
}

void AccountModels::addLiveUsage(const std::string& session) {
  SessionsAndRuns& s = model_.state();
  const auto live = s.liveCallTokens.find(session);
  const auto suggested = s.suggestionUsage.find(session);
  if (live == s.liveCallTokens.end() && suggested == s.suggestionUsage.end()) return;
  s.usage.modify([&](SessionUsage& usage) {
    if (live != s.liveCallTokens.end()) usage.contextTokens = live->second;
    if (suggested != s.suggestionUsage.end()) usage.total += suggested->second;
  });
}

}  // namespace quv::app
