// Compacting the shown conversation by hand: the session's model summarises it and the conversation goes on
// in a new session that takes the old one's tab, name, persona and workgroup places; the old session stays
// listed as it was. The reads, the hook, the summary and the new session's files are made on workers.
#include <algorithm>
#include <coroutine>

#include "app/model/app_model.h"
#include "app/model/runtime/clock_wait.h"
#include "app/model/sessions/state/model_texts.h"
#include "app/model/runtime/on_worker.h"
#include "core/workspace/model_choice.h"
#include "engine/agent/compaction.h"
#include "engine/agent/session_messages.h"

namespace quv::app {
namespace {

// Sets a flag back when the flow ends, whichever way, unless the model went first.
class ResetOnExit {
 public:
  ResetOnExit(QPointer<AppModel> owner, Published<bool>& flag) : owner_(std::move(owner)), flag_(flag) {}
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;
  ~ResetOnExit() {
    // owner_ is tested first because flag_ refers into the model's state and may not be touched
    // once the model is gone. A flag that is already false is not assigned again.
    if (owner_ && *flag_) flag_ = false;
  }

 private:
  QPointer<AppModel> owner_;
  Published<bool>& flag_;
};

// Waited before every single rejoin, the first included.
constexpr std::chrono::seconds rejoinPause{15};

}  // namespace

QCoro::Task<> AppModel::compactConversation(std::string directive) {
  QUV_REQUIRE_MAIN_THREAD();
  QPointer self(this);
  if (!canCompact()) co_return;
  const std::optional<SessionMeta> found = selectedMeta();
  if (!found) co_return;
  const SessionMeta meta = *found;

  const auto& models = topics_.account->models();
  std::vector<std::string> offered;
  for (const QuvModel& model : models) offered.push_back(model.id);
  // An empty model string in the session means that none was saved, so the choice below sees no
  // saved id.
  const std::optional<std::string> saved = meta.model.empty() ? std::nullopt : std::optional(meta.model);
  if (model_choice::waiting(saved, offered, topics_.account->modelListsLoading())) {
    setNotice(std::string(model_texts::compactModelsLoading));
    co_return;
  }
  const std::optional<std::string> picked = model_choice::pick(saved, topics_.account->defaultModel(), offered);
  // The picked id is looked up again in the full list. No pick and an id missing from the list
  // both give the end iterator, so one test covers them.
  const auto chosen = picked ? std::ranges::find(models, *picked, &QuvModel::id) : models.end();
  if (chosen == models.end()) {
    setNotice(std::string(model_texts::sendNoModel));
    co_return;
  }
  // A copy, because the iterator and the reference to the list might not outlive a change of the
  // models during the awaits below.
  const QuvModel model = *chosen;

  // The store and the id are captured by value, so the worker does not reach into the model. A
  // failed read gives an empty list and ends in the same notice as an empty conversation.
  auto read = [store = s_.workspace->store(), id = meta.id](std::stop_token) {
    auto events = store.read(id);
    return events ? resumedMessages(*events) : std::vector<Message>{};
  };
  std::optional<std::vector<Message>> messages = co_await onWorker(*env_.workers, this, std::move(read));
  if (!self || !messages) co_return;
  if (messages->empty()) {
    setNotice(std::string(model_texts::compactNothing));
    co_return;
  }
  // Another compaction, a run or another session may have come first while the transcript was read.
  if (!canCompact() || *s_.selectedID != meta.id) co_return;

  // Raised straight after the second check, with no await between them, so no other flow on the
  // main thread can start in the gap.
  s_.isCompacting = true;
  // From here on each co_return lowers the flag again through this guard, so it has to stay alive
  // until the end of the function.
  const ResetOnExit compacting(self, s_.isCompacting);

  auto hooks = sessionHooks(meta);
  // Two levels are told apart here: an error ends the compaction with its message, while an empty
  // value means there are no hooks and the flow goes on.
  if (!hooks) {
    setNotice(hooks.error().message);
    co_return;
  }
  if (*hooks) {
    auto fire = [hooks = **hooks](std::stop_token stop) {
      JSONObject payload;
      payload["trigger"] = JSONValue("manual");
      return hooks.fire(HookEvent::preCompact, "", payload, stop);
    };
    std::optional<HookOutcome> outcome = co_await onWorker(*env_.workers, this, std::move(fire));
    if (!self || !outcome) co_return;
    // Tested before the provider is made, so a blocking hook stops the flow before any summary is
    // asked for.
    if (outcome->blocked) {
      setNotice(std::string(model_texts::compactHookBlocked) + outcome->reason);
      co_return;
    }
  }

  auto provider = topics_.account->provider(model, std::nullopt);
  if (!provider) {
    setNotice(std::string(model_texts::compactFailed) + provider.error());
    co_return;
  }
  // The messages and the directive are moved into the job and must not be read below. The
  // workspace and the session's data are copies, so the job does not depend on what the main
  // thread changes meanwhile.
  auto summarise = [messages = std::move(*messages), window = model.contextWindow, directive = std::move(directive),
                    provider = *provider, modelID = *picked,
                    workspace = *s_.workspace, meta](std::stop_token stop) -> std::expected<SessionMeta, std::string> {
    auto compacted = compaction::manual(messages, window, directive, *provider, modelID, stop);
    if (!compacted) return std::unexpected(compacted.error().describe());
    // Reached only with a finished summary, so a failed one leaves the old session as it was and
    // creates no new one.
    auto next = workspace.continueSession(meta, *compacted, meta.title);
    if (!next) return std::unexpected(next.error().describe());
    return *next;
  };
  std::optional<std::expected<SessionMeta, std::string>> next =
      co_await onWorker(*env_.workers, this, std::move(summarise));
  // The outer optional is empty when the worker gave no result, which ends silently; the inner
  // expected carries a failure that the user is told.
  if (!self || !next) co_return;
  if (!*next) {
    setNotice(std::string(model_texts::compactFailed) + next->error());
    co_return;
  }
  goOn(meta, **next, std::string(model_texts::compactCause));
  setNotice(std::string(model_texts::compacted));
}

void AppModel::goOn(const SessionMeta& from, const SessionMeta& to, const std::string& cause) {
  QUV_REQUIRE_MAIN_THREAD();
  const SessionStore& store = s_.workspace->store();
  if (const auto name = topics_.dispatch->moveDispatchName(from.id, to.id)) {
    (void)store.append(SessionEvent::dispatchName(*name, env_.clock->now()), to.id);
  }
  const std::string name = persona(from.id);
  // The map gets an entry even for an empty persona, but only a named one is written to the new
  // session's transcript.
  s_.personas.modify([&](StringMap<std::string>& personas) { personas[to.id] = name; });
  if (!name.empty()) (void)store.append(SessionEvent::persona(name, env_.clock->now()), to.id);
  // Set before the places move and cleared after the selection changes, so whatever runs in
  // between can see which session replaces which, and why.
  s_.pendingRotation = SessionRotation{from.id, to.id, cause};
  topics_.loops->moveBackMember(from.id, to.id);
  topics_.remote->remoteSync();
  topics_.loops->moveBackFolder(from.id, to.id);
  topics_.loops->moveOrchState(from.id, to.id);
  topics_.loops->moveLoopJobs(from.id, to.id);
  // Not awaited: the rejoins go on by themselves over their pauses while the rest of the handover
  // finishes at once.
  if (auto rejoin = topics_.loops->rotatedBack(from.id, to.id); !rejoin.empty()) rejoinRotated(std::move(rejoin));
  reloadSessions();
  // The new session's lock is taken before the old one's is let go. If the old session has no tab,
  // or the lock is not obtained, the open list and the old lock stay as they are.
  if (std::ranges::find(*s_.openIDs, from.id) != s_.openIDs->end() && s_.locks->acquire(to.id)) {
    s_.openIDs.modify([&](std::vector<std::string>& open) { std::ranges::replace(open, from.id, to.id); });
    topics_.remote->remoteSync();
    // A run still registered under the old id keeps that session's lock.
    if (!s_.runs->contains(from.id)) s_.locks->release(from.id);
  }
  setSelectedID(to.id);
  s_.pendingRotation = std::nullopt;
}

// The ids come by value because the caller returns at the first wait. With three ids the rejoins
// come about 15, 30 and 45 seconds after the call.
QCoro::Task<> AppModel::rejoinRotated(std::vector<std::string> ids) {
  QPointer self(this);
  for (const std::string& id : ids) {
    co_await ClockWait(*env_.timers, this, rejoinPause);
    if (!self) co_return;
    topics_.loops->rejoinBack(id);
  }
}

}  // namespace quv::app
