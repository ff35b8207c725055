// Dispatch presence: deciding the endpoint and rebuilding, one slot per open session, the published values of
// the selected session, the clients' reports and pushes, and the bounded end at quit.
#include <QtCore/QPointer>

#include <algorithm>
#include <future>
#include <thread>

#include "app/model/app_model.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/model/dispatch/dispatch_texts.h"
#include "app/model/runtime/main_thread.h"
#include "app/model/runtime/on_worker.h"
#include "core/status/dispatch_setup.h"
#include "engine/account/quv_account.h"
#include "engine/base/wait_at_most.h"
#include "engine/dispatch/push_connection.h"
#include "engine/mcp/mcp_manager.h"
#include "engine/mcp/same_origin_http_client.h"

namespace quv::app {
namespace {

// Each session's connection state is stored under this prefix plus its id, such as "dispatch.s1";
// setupDispatch passes the bare prefix to clear.
constexpr std::string_view connectionPrefix = "dispatch.";
constexpr std::size_t presenceAnswerMax = 1048576;
constexpr double presenceTimeout = 5;

// Renames a key and keeps its value. Afterwards the new key holds exactly what the old one held:
// {a:3, b:1} moved from a to b gives {b:3}, and {b:1} with no a gives {}, so no stale value stays
// under the new id.
template <class Map>
void moveEntry(Map& map, const std::string& from, const std::string& to) {
  auto node = map.extract(from);
  if (node.empty()) {
    map.erase(to);
    return;
  }
  node.key() = to;
  // Inserting the node itself would leave an entry already present under the new key unchanged;
  // this call overwrites it.
  map.insert_or_assign(to, std::move(node.mapped()));
}

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// Fulfils the promise when the chain reaches it.
QCoro::Task<> reached(std::shared_ptr<std::promise<void>> marker) {
  marker->set_value();
  co_return;
}

// A finished task, for queued jobs that find the model gone but must still return something to
// await.
QCoro::Task<> nothing() { co_return; }

}  // namespace

DispatchModel::DispatchModel(AppModel& model, DispatchOptions options)
    : model_(model), options_(std::move(options)) {}

DispatchModel::~DispatchModel() = default;

std::shared_ptr<MCPManager> DispatchModel::manager() const { return model_.topics().mcp->mcp(); }

// No value means that nothing is announced: there must be a signed-in account, the remote setting
// must be on, and the configured servers must yield a presence URL.
std::optional<std::string> DispatchModel::wantedEndpoint() {
  if (!model_.topics().account->signedInAccount()) return std::nullopt;
  if (!session_remote::enabled(*model_.settings(std::nullopt))) return std::nullopt;
  return dispatch_setup::presenceURL(model_.topics().mcp->mcpServers());
}

// Applies the current configuration. If the URL or the need for a maker changed, all slots and
// their published state are dropped and a new maker is built; otherwise only the sessions are
// brought up to date.
void DispatchModel::setupDispatch() {
  const std::optional<std::string> wanted = wantedEndpoint();
  // Equal URLs are not enough. If an earlier call stored the URL but returned before making the
  // maker (no device id, keys not settled), the second test fails and the next call goes through
  // the whole setup again.
  if (wanted == presenceURL_ && static_cast<bool>(presenceMaker_) == wanted.has_value()) {
    updateDispatchSession();
    return;
  }

  std::vector<std::shared_ptr<DispatchPresence>> old;
  for (const auto& [id, slot] : presences_) {
    if (slot->presence) old.push_back(slot->presence);
  }
  presences_.clear();
  reported_.clear();
  dispatchUnreadBy.setIfChanged({});
  dispatchLinkBy_.clear();
  model_.connection().clear(connectionPrefix);
  presenceMaker_ = nullptr;
  presenceURL_ = wanted;
  // Callbacks already posted by the old clients carry the previous number and are dropped when
  // they arrive.
  ++presenceGeneration_;
  if (*attachedRequest) attachedRequest = std::nullopt;
  enqueueStops(std::move(old));
  // The old filter is removed before the early returns below, so none of them leaves the previous
  // configuration's filter in place.
  if (auto mcp = manager()) {
    mcp->dispatchFilter()->set({});
    mcp->dispatchFilter()->setInactive({});
  }

  if (!wanted) return updateDispatchSession();
  auto account = model_.topics().account->signedInAccount();
  if (!account) return updateDispatchSession();

  auto device = options_.deviceID(model_.env().paths.dataRoot);
  if (!device) {
    dispatchProblem.setIfChanged(std::string(dispatch_texts::noDeviceID) + device.error().describe());
    return updateDispatchSession();
  }
  startE2EKeys(*device);
  // Installed before the check for settled keys, so tool calls already pass through the key gate
  // while the keys are still pending.
  if (auto mcp = manager()) {
    mcp->dispatchFilter()->set(withLocalBus(model_.topics().localBus->localTools(), e2eGate_.filter(baseFilter),
                                            model_.dispatchHeaders()));
  }
  // The maker takes a fixed copy of the public keys, so no client is made until it is settled
  // whether there are any.
  if (!e2eGate_.isSettled()) return updateDispatchSession();

  installInactiveHandler();
  std::optional<DispatchE2EPublicKeys> keys;
  if (Keys loaded = e2eKeys(*device)) keys = loaded->publicKeys();
  presenceMaker_ = makePresenceMaker(*wanted, std::move(account), *device, std::move(keys));
  // Has to come after the maker is set: this call creates the slots and their clients with it.
  updateDispatchSession();
}

// Returns a function that builds the client of one slot. It captures its inputs by value and
// reaches the model only through a guarded pointer, so URL, keys and generation stay those of the
// setup that made it.
DispatchModel::Maker DispatchModel::makePresenceMaker(const std::string& url, std::shared_ptr<QuvAccount> account,
                                                      const std::string& device,
                                                      std::optional<DispatchE2EPublicKeys> keys) {
  const std::int64_t generation = presenceGeneration_;
  QPointer<DispatchModel> self(this);
  std::shared_ptr<const HTTPClient> http = options_.presenceHTTP;
  if (!http) http = std::make_shared<SameOriginHTTPClient>(presenceAnswerMax, presenceTimeout, false, std::string());
  std::shared_ptr<Clock> clock = model_.env().clock;
  PushOpener opener = options_.pushOpener ? options_.pushOpener : push_connection::opener(clock);
  std::string version = model_.version();

  return [=](const Slot& slot) {
    // The slot owns its client and the client keeps these callbacks; a strong pointer here would
    // form a cycle that is never freed.
    std::weak_ptr<PresenceSlot> weak = slot;
    // Every callback moves to the main thread, where it counts only for this configuration and this slot.
    auto later = [self, generation, weak](auto call) {
      postToMain([self, generation, weak, call = std::move(call)] {
        // Locking fails once the slot has been dropped. A slot moved to a new session id still
        // locks, and the handlers read its id only then, so late reports land under the new id.
        const Slot current = weak.lock();
        if (self && current) call(*self, generation, current);
      });
    };
    DispatchPresence::Config config;
    config.url = url;
    config.token = [account](std::stop_token stop) -> std::optional<std::string> {
      auto token = account->accessToken(stop);
      if (!token) return std::nullopt;
      return std::move(*token);
    };
    config.version = version;
    config.deviceID = device;
    config.e2e = keys;
    // Each client gets its own headers, because the model's shared ones follow the selected
    // session while a client speaks for one fixed slot.
    config.headers = std::make_shared<DispatchHeaders>();
    config.http = http;
    config.interval = std::chrono::duration<double>(dispatch::interval).count();
    config.clock = clock;
    // This kind of push brings no message, so it only triggers a check; onDescribed below also
    // hands over the request itself.
    config.onPush = [later](const std::string&) {
      later([](DispatchModel& model, std::int64_t gen, const Slot& s) { model.dispatchPushed(gen, s, std::nullopt); });
    };
    config.onDescribed = [later](const DispatchMessage& message) {
      later([message](DispatchModel& model, std::int64_t gen, const Slot& s) { model.dispatchPushed(gen, s, message); });
    };
    config.onExpired = [later](const std::string& text) {
      later([text](DispatchModel& model, std::int64_t gen, const Slot& s) { model.dispatchExpired(gen, s, text); });
    };
    config.pushOpener = opener;
    config.pushWaits = PushWaits::standard;
    config.report = [later](DispatchPresence::Report report) {
      later([report](DispatchModel& model, std::int64_t gen, const Slot& s) {
        model.dispatchReported(gen, s, report.ok, report.unread);
      });
    };
    return DispatchPresence::make(std::move(config));
  };
}

// Takes a push on the main thread. A described request is added only if it is not yet known, so a
// repeated push creates no second entry, but the check runs either way.
void DispatchModel::dispatchPushed(std::int64_t generation, const Slot& slot,
                                   const std::optional<DispatchMessage>& described) {
  if (generation != presenceGeneration_) return;
  const auto found = presences_.find(slot->id);
  // Compares the slot itself and not just its id: a session closed and opened again has a new slot
  // under the same id, and the old client's callbacks must not count for it.
  if (found == presences_.end() || found->second != slot) return;
  LoopsTopic& loops = *model_.topics().loops;
  // Added before the check below starts, so that the check can already find the request.
  if (described && !loops.workgroupKnows(slot->id, described->id)) loops.addWorkgroupPushed(slot->id, *described);
  loops.workgroupAutoCheck(slot->id, true);
}

void DispatchModel::dispatchExpired(std::int64_t generation, const Slot& slot, const std::string& text) {
  if (generation != presenceGeneration_) return;
  const auto found = presences_.find(slot->id);
  if (found == presences_.end() || found->second != slot) return;
  model_.topics().loops->workgroupExpired(slot->id, text);
}

std::shared_ptr<DispatchPresence> DispatchModel::presenceOf(const std::string& session) const {
  const auto found = presences_.find(session);
  return found == presences_.end() || !found->second ? nullptr : found->second->presence;
}

// Counts one request as taken without waiting for the next report. The count stops at zero (2
// becomes 1, 0 stays 0), and a later report that carries a count overwrites it.
void DispatchModel::workgroupRequestTaken(const std::string& session) {
  const auto known = dispatchUnreadBy->find(session);
  if (known != dispatchUnreadBy->end() && known->second > 0) {
    dispatchUnreadBy.modify([&](StringMap<std::int64_t>& counts) { --counts[session]; });
  }
  publishDispatch();
}

// Records the outcome of one client's report: link state, connection state and, if given, the
// unread count.
void DispatchModel::dispatchReported(std::int64_t generation, const Slot& slot, bool ok,
                                     std::optional<std::int64_t> unread) {
  if (generation != presenceGeneration_) return;
  const auto found = presences_.find(slot->id);
  if (found == presences_.end() || found->second != slot) return;
  const std::string id = slot->id;
  dispatchLinkBy_[id] = ok ? DispatchLink::online : DispatchLink::offline;
  model_.connection().set(std::string(connectionPrefix) + id, ok);
  // A failed report, or one without a count, keeps the last known number: with 3 unread, a failure
  // shows the link offline and still 3.
  if (!ok || !unread) return publishDispatch();
  const auto known = dispatchUnreadBy->find(id);
  if (known == dispatchUnreadBy->end() || known->second != *unread) {
    dispatchUnreadBy.modify([&](StringMap<std::int64_t>& counts) { counts[id] = *unread; });
  }
  publishDispatch();
  // Runs on each good report with unread requests, even when the count is unchanged, so requests
  // left waiting are looked at again.
  if (*unread >= 1) model_.topics().loops->workgroupAutoCheck(id, false);
}

// Brings the slots in line with the open sessions, in a fixed order: move a rotated session, drop
// closed ones, then create and announce. Calling it again with nothing changed queues no further
// announcement.
void DispatchModel::updateDispatchSession() {
  const std::optional<std::string> before = *dispatchSession ? std::optional((*dispatchSession)->id) : std::nullopt;
  bool rotated = false;
  const SessionsAndRuns& s = model_.state();
  const std::optional<SessionRotation>& rotation = s.pendingRotation;

  if (presenceMaker_) {
    const std::vector<std::string>& open = *s.openIDs;
    // Must run before the closing loop, which would otherwise stop the rotated session's client as
    // closed. Once moved, the old id has no slot, so a later call with the same rotation still
    // pending does not match again.
    if (rotation && presences_.contains(rotation->from) && contains(open, rotation->to) &&
        !contains(open, rotation->from)) {
      Slot slot = presences_.extract(rotation->from).mapped();
      // The client goes on under the new id; without this change its callbacks would look up the
      // old id and be dropped.
      slot->id = rotation->to;
      presences_.insert_or_assign(rotation->to, slot);
      moveEntry(reported_, rotation->from, rotation->to);
      moveEntry(dispatchLinkBy_, rotation->from, rotation->to);
      if (dispatchUnreadBy->contains(rotation->from) || dispatchUnreadBy->contains(rotation->to)) {
        dispatchUnreadBy.modify([&](StringMap<std::int64_t>& counts) { moveEntry(counts, rotation->from, rotation->to); });
      }
      rotated = true;
    }

    std::vector<std::shared_ptr<DispatchPresence>> closed;
    for (auto it = presences_.begin(); it != presences_.end();) {
      if (contains(open, it->first)) {
        ++it;
        continue;
      }
      const std::string key = it->first;
      reported_.erase(key);
      dispatchLinkBy_.erase(key);
      if (dispatchUnreadBy->contains(key)) {
        dispatchUnreadBy.modify([&](StringMap<std::int64_t>& counts) { counts.erase(key); });
      }
      // Set back to true so that a session closed while offline leaves no failed connection
      // behind.
      model_.connection().set(std::string(connectionPrefix) + key, true);
      if (it->second->presence) closed.push_back(it->second->presence);
      // Drops the slot, so its pending callbacks no longer find it; the client itself lives on in
      // the closed list until its stop has run.
      it = presences_.erase(it);
    }
    for (auto& presence : closed) enqueueStops({std::move(presence)});

    for (const std::string& id : open) {
      const auto meta = std::find_if(s.sessions->begin(), s.sessions->end(),
                                     [&](const SessionMeta& m) { return m.id == id; });
      if (meta == s.sessions->end()) continue;
      DispatchSession description = *describeSession(*meta);

      Slot& slot = presences_[id];
      if (!slot) {
        // The slot exists before its client because the maker ties the callbacks to it.
        slot = std::make_shared<PresenceSlot>(PresenceSlot{id, nullptr});
        slot->presence = presenceMaker_(slot);
        dispatchLinkBy_[id] = DispatchLink::connecting;
      }
      const auto known = reported_.find(id);
      // Compared with the last description queued, not the last one delivered; an unchanged
      // session is not announced again.
      if (known != reported_.end() && known->second == description) continue;
      std::optional<std::string> cause;
      // The cause goes only with the announcement of the session that was just rotated, not with
      // those of the other open sessions.
      if (rotated && rotation->to == id) cause = rotation->cause;
      reported_.insert_or_assign(id, description);
      enqueueSet(slot->presence, std::move(description), std::move(cause));
    }
  }

  // Must precede publishing, which reads whether the bus is running to set the local header.
  model_.topics().localBus->syncBus();
  publishDispatch();
  const std::optional<std::string> after = *dispatchSession ? std::optional((*dispatchSession)->id) : std::nullopt;
  // An attached request belongs to the selected session and goes when the selection changes. A
  // rotation changes the id too, but the session continues, so the request stays.
  if (after != before && !rotated && *attachedRequest) attachedRequest = std::nullopt;
}

// Copies the selected session's entries from the per-session maps to the published values. With no
// open selection, or no entry yet, these are no session, connecting and 0.
void DispatchModel::publishDispatch() {
  std::optional<std::string> selected;
  if (model_.selectedIsOpen()) selected = *model_.state().selectedID;

  std::optional<DispatchSession> description;
  DispatchLink link = DispatchLink::connecting;
  std::int64_t unread = 0;
  if (selected) {
    if (const auto found = reported_.find(*selected); found != reported_.end()) description = found->second;
    if (const auto found = dispatchLinkBy_.find(*selected); found != dispatchLinkBy_.end()) link = found->second;
    if (const auto found = dispatchUnreadBy->find(*selected); found != dispatchUnreadBy->end()) unread = found->second;
  }
  dispatchSession.setIfChanged(description);
  dispatchLink.setIfChanged(link);
  dispatchUnread.setIfChanged(unread);
  model_.dispatchHeaders()->set(description ? std::optional(description->id) : std::nullopt);
  // Unlike the header above, this one needs no announced description, only an open selected
  // session and a running bus.
  model_.dispatchHeaders()->setLocal(model_.topics().localBus->busRunning() ? selected : std::nullopt);
}

std::optional<DispatchSession> DispatchModel::describeSession(const SessionMeta& meta) {
  loadAgentName(meta.id, meta);
  const auto named = agentNames_.find(meta.id);
  // The session's own name wins if it is not empty; otherwise the name from the settings is used.
  const std::string& agent =
      named != agentNames_.end() && !named->second.empty() ? named->second : dispatchNameSettings_.first;
  const auto& personas = *model_.state().personas;
  const auto persona = personas.find(meta.id);
  return dispatch_setup::session(meta.id, meta.cwd, agent, dispatchNameSettings_.second,
                                 meta.forkedFrom.value_or(std::string()),
                                 persona != personas.end() ? persona->second : std::string());
}

void DispatchModel::loadAgentName(const std::string& id, const SessionMeta& meta) {
  if (agentNames_.contains(id)) return;
  // The store is read at most once per session in a run. The mark is set before the reading, so a
  // failed read or a session without a saved name is not tried again.
  if (!agentNamesRead_.insert(id).second) return;
  Timing& timing = model_.env().timing ? *model_.env().timing : Timing::shared();
  const std::optional<std::string> name = timing.measure("dispatch.saved_name", [&] {
    auto events = model_.state().workspace->store().read(id);
    return dispatch_setup::savedName(events ? *events : std::vector<SessionEvent>{}, meta.forkedFrom.has_value());
  });
  if (name) agentNames_.insert_or_assign(id, *name);
}

void DispatchModel::readDispatchNames() {
  std::string problem;
  if (auto loaded = model_.state().settingsFile->load()) {
    if (auto names = dispatch::names(*loaded)) {
      dispatchNameSettings_ = std::move(*names);
      dispatchProblem.setIfChanged(std::nullopt);
      return;
    } else {
      problem = names.error().describe();
    }
  } else {
    problem = loaded.error().describe();
  }
  dispatchNameSettings_ = {};
  // An MCP error takes precedence: the dispatch problem is then cleared instead of shown beside
  // it. In both cases the names from the settings have been reset to empty.
  if (model_.topics().mcp->mcpError()) {
    dispatchProblem.setIfChanged(std::nullopt);
  } else {
    dispatchProblem.setIfChanged(std::move(problem));
  }
}

QCoro::Task<> DispatchModel::onWorkerTask(std::function<void()> work) {
  // A named job: a temporary with captures inside the co_await expression is destroyed twice by g++ 12.
  auto job = [work = std::move(work)](std::stop_token) { work(); };
  // The result is ignored, so a job that never ran looks to the awaiting caller like one that
  // finished.
  co_await onWorker(*model_.env().workers, this, std::move(job));
}

void DispatchModel::enqueueSet(std::shared_ptr<DispatchPresence> presence, DispatchSession description,
                               std::optional<std::string> rotation) {
  if (!presence) return;
  QPointer<DispatchModel> self(this);
  // The job runs later, so it owns all it needs: the client stays alive even if its slot is
  // dropped meanwhile.
  model_.enqueueDispatch([self, presence = std::move(presence), description = std::move(description),
                          rotation = std::move(rotation)]() -> QCoro::Task<> {
    if (!self) return nothing();
    return self->onWorkerTask([presence, description, rotation] { presence->set(description, rotation); });
  });
}

void DispatchModel::enqueueStops(std::vector<std::shared_ptr<DispatchPresence>> presences) {
  if (presences.empty()) return;
  QPointer<DispatchModel> self(this);
  model_.enqueueDispatch([self, presences = std::move(presences)]() -> QCoro::Task<> {
    if (!self) return nothing();
    return self->onWorkerTask([presences] {
      for (const auto& presence : presences) presence->stop();
    });
  });
}

// Ends presence at quit. Maker and slots go first, so no new client appears and late callbacks are
// dropped; then the clients are stopped on a worker within a time limit.
QCoro::Task<> DispatchModel::endDispatch() {
  std::vector<std::shared_ptr<DispatchPresence>> clients;
  for (const auto& [id, slot] : presences_) {
    if (slot->presence) clients.push_back(slot->presence);
  }
  presences_.clear();
  reported_.clear();
  presenceMaker_ = nullptr;
  ++presenceGeneration_;

  // The chain so far ends with this marker; the clients stop, side by side, once it is reached.
  auto marker = std::make_shared<std::promise<void>>();
  // A shared future can be copied, which std::function demands of the lambda that captures it.
  std::shared_future<void> chainDone = marker->get_future().share();
  // Queued behind the announcements and stops already in the chain, so these come before the final
  // stops.
  model_.enqueueDispatch([marker] { return reached(marker); });
  std::shared_ptr<Clock> clock = model_.env().clock;
  const double limit = std::chrono::duration<double>(dispatch::endWithin).count();
  std::function<void()> ending = [chainDone, clients = std::move(clients), clock, limit] {
    // One limit covers both the wait for the chain and the stopping. The inner work holds its own
    // copies and does not depend on this frame.
    waitAtMost(limit, [chainDone, clients] {
      chainDone.wait();
      std::vector<std::jthread> stops;
      // The threads are joined when the vector is destroyed, so the work ends with the slowest
      // stop: three stops of one second take about one second, not three.
      for (const auto& client : clients) stops.emplace_back([client] { client->stop(); });
    }, *clock);
  };
  co_await onWorkerTask(std::move(ending));
}

}  // namespace quv::app
