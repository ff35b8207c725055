// The orchestrator channel loop of one session: it finds the product its folder registers as, keeps the
// session's dispatch id current for the push stream, registers when due, keeps the push stream open, looks at
// the inbox while the stream is down or requests wait, and at its end stops the stream, unregisters (unless
// the app quits, whose clean-up unregisters) and leaves the registry. Pushed messages and inbox batches are
// handled one after another through the state's chain.
#include <QtCore/QPointer>

#include <limits>

#include "app/model/app_model.h"
#include "app/model/runtime/main_thread.h"
#include "app/model/runtime/on_worker.h"
#include "app/model/workgroups/loops_model.h"
#include "core/status/dispatch_setup.h"
#include "engine/account/quv_account.h"
#include "engine/dispatch/dispatch_push.h"
#include "engine/dispatch/push_connection.h"
#include "engine/dispatch/push_events.h"

namespace quv::app {
namespace {

constexpr auto passPause = std::chrono::duration_cast<std::chrono::nanoseconds>(orch_channel::retryEvery);

double secondsOf(Duration d) { return std::chrono::duration<double>(d).count(); }

QCoro::Task<> nothingToHandle() { co_return; }

}  // namespace

MonoTime LoopsModel::orchNow() const { return model_.env().clock->monotonic(); }

bool LoopsModel::orchRegistered(const std::string& session) const {
  const auto found = orchStates_.find(session);
  return found != orchStates_.end() && found->second->registered;
}

bool LoopsModel::orchCanRun(const std::string& session) {
  return isOpen(session) && !workgroupIsOff(session) && isOrchestrator(session);
}

bool LoopsModel::orchGoesOn(const std::shared_ptr<OrchState>& state) const {
  if (backQuitting_ || !state->task || state->task->stop_requested()) return false;
  const auto entry = orchStates_.find(state->sid);
  return entry != orchStates_.end() && entry->second == state;
}

QCoro::Task<> LoopsModel::orchNap(std::shared_ptr<OrchState> state) {
  auto nap = std::make_shared<MainEvent>(this);
  state->nap = nap;
  state->napTimer = model_.env().timers->after(passPause, this, [nap] { nap->fire(); });
  co_await nap->wait();
}

QCoro::Task<> LoopsModel::orchRun(std::shared_ptr<OrchState> state, std::string cwd) {
  QPointer<LoopsModel> self(this);
  auto find = [cwd](std::stop_token stop) { return orch_channel::productForFolder(cwd, stop); };
  auto found = co_await onWorker(workers(), this, std::move(find), state->task->get_token());
  if (!self) co_return;
  if (!found || !found->product) {
    // The channel of this session stays off: its state stays, so a later start changes nothing.
    if (found) say(orch_channel::badProductNotice(found->bad), state->sid);
    if (state->solo) soloLock_->release(cwd);
    co_return;
  }
  state->product = *found->product;

  while (orchGoesOn(state)) {
    if (!isOpen(state->sid)) {
      // A tab closed for good stays closed across one pause; one opened again in the meantime goes on.
      co_await orchNap(state);
      if (!self) co_return;
      if (!isOpen(state->sid) || !orchGoesOn(state)) break;
    }
    if (const auto published = model_.topics().dispatch->reportedID(state->sid)) {
      if (state->box->set(*published) && state->push) state->push->restart();
    }
    if (!state->registered && orchNow() >= state->nextRegister) {
      const std::optional<double> again = co_await orchRegister(state);
      if (!self) co_return;
      if (!orchGoesOn(state)) break;
      if (again) {
        state->nextRegister = orchNow() + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(*again));
      }
    }
    if (!state->refused.empty() && orchCanRun(state->sid)) orchDeliver(state, std::exchange(state->refused, {}), false);
    if (state->registered) {
      orchEnsureStream(state);
      const bool connected = state->push && state->push->isConnected();
      const double since = state->lastLook ? secondsOf(orchNow() - *state->lastLook)
                                           : std::numeric_limits<double>::infinity();
      if (orch_channel::looksNow(connected, !state->pending.empty(), since)) {
        state->lastLook = orchNow();
        co_await orchLook(state);
        if (!self) co_return;
        if (!orchGoesOn(state)) break;
      }
    }
    co_await orchNap(state);
    if (!self) co_return;
  }

  state->napTimer.stop();
  if (state->push) {
    state->push->stop();
    state->push.reset();
  }
  if (!backQuitting_) {
    co_await orchUnregister(state);
    if (!self) co_return;
  }
  if (const auto entry = orchStates_.find(state->sid); entry != orchStates_.end() && entry->second == state) {
    orchStates_.erase(entry);
  }
  if (state->solo) soloLock_->release(cwd);
}

void LoopsModel::orchEnsureStream(const std::shared_ptr<OrchState>& state) {
  if (state->push || !state->box->id()) return;
  std::shared_ptr<QuvAccount> account = model_.topics().account->signedInAccount();
  if (!account) return;
  const std::optional<std::string> presence = dispatch_setup::presenceURL(model_.topics().mcp->mcpServers());
  if (!presence) return;
  std::optional<std::string> url = push_events::orchPushURL(*presence);
  if (!url) return;

  // The stream's callbacks run on its own thread: they only post to the main thread, where the model and
  // the state are looked up again.
  QPointer<LoopsModel> self(this);
  std::weak_ptr<OrchState> weak = state;
  DispatchPush::Config config;
  config.url = std::move(*url);
  config.token = [account](std::stop_token stop) -> std::optional<std::string> {
    auto token = account->accessToken(stop);
    if (!token) return std::nullopt;
    return std::move(*token);
  };
  config.headers = [box = state->box] {
    HTTPHeaderFields fields;
    for (auto& [name, value] : orch_channel::streamHeaders(*box)) fields.emplace_back(name, value);
    return fields;
  };
  config.clock = model_.env().clock;
  config.opener = push_connection::opener(config.clock);
  config.action = push_events::orchAction;
  config.onStatus = [self, weak](int status) {
    if (status != 403) return;
    postToMain([self, weak] {
      const auto state = weak.lock();
      if (!self || !state) return;
      state->registered = false;
      state->nextRegister = self->orchNow();
    });
  };
  config.onPush = [self, weak](const std::string& id) {
    postToMain([self, weak, id] {
      const auto state = weak.lock();
      if (self && state) self->orchPushed(state, id);
    });
  };
  state->push = DispatchPush::make(std::move(config));
  state->push->start();
}

void LoopsModel::orchPushed(const std::shared_ptr<OrchState>& state, const std::string& id) {
  const auto entry = orchStates_.find(state->sid);
  if (entry == orchStates_.end() || entry->second != state || state->seen.contains(id)) return;
  orch_channel::Item placeholder;
  placeholder.id = id;
  placeholder.kind = "request";
  orchEnqueue(state, {std::move(placeholder)}, false, nullptr);
}

void LoopsModel::orchEnqueue(const std::shared_ptr<OrchState>& state, std::vector<orch_channel::Item> items,
                             bool preChecked, std::shared_ptr<MainEvent> done) {
  QPointer<LoopsModel> self(this);
  std::weak_ptr<OrchState> weak = state;
  state->chain->enqueue([self, weak, items = std::move(items), preChecked, done]() -> QCoro::Task<> {
    if (!self) return nothingToHandle();
    return self->orchBatch(weak, items, preChecked, done);
  });
}

QCoro::Task<> LoopsModel::orchBatch(std::weak_ptr<OrchState> weak, std::vector<orch_channel::Item> items,
                                    bool preChecked, std::shared_ptr<MainEvent> done) {
  QPointer<LoopsModel> self(this);
  if (const auto state = weak.lock()) {
    co_await orchHandle(state, std::move(items), preChecked);
    if (!self) co_return;
  }
  if (done) done->fire();
}

}  // namespace quv::app
