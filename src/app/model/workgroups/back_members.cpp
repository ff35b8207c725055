// Background members: the one runner of the app and the operations it is built over, member sessions made,
// reopened and ended for it, their return after a restart, and the /workgroup commands handed to it.
#include <QtCore/QPointer>

#include <algorithm>

#include "app/model/app_model.h"
#include "app/model/runtime/ask_main.h"
#include "app/model/runtime/clock_wait.h"
#include "app/model/sessions/workflow_new_addresses.h"
#include "app/model/workgroups/back_member_texts.h"
#include "app/model/workgroups/loops_model.h"
#include "core/settings/folder_trust.h"
#include "core/workspace/model_choice.h"
#include "core/workspace/open_sessions.h"
#include "engine/workflow/newproject/workflow_new_live.h"
#include "engine/workflow/newproject/workflow_new_run.h"
#include "engine/workgroups/back_texts.h"
#include "engine/workgroups/workgroup_back_project.h"

namespace quv::app {
namespace {

using Run = WorkgroupBackRun;
using workgroup_back::Kept;
using workgroup_back::Member;
using workgroup_back::Problem;

// Together these bound the wait for a stopped run: 30 looks, 100 ms apart, come to about 3
// seconds.
constexpr int endLooks = 30;
constexpr std::chrono::milliseconds endLookEvery{100};

// Runs `work` on the main thread with the topic and blocks the calling worker until it answered; `fallback`
// once the topic is gone (or the app quits first).
template <class R, class F>
R onMain(const QPointer<LoopsModel>& self, R fallback, F work) {
  // The topic is tested inside the posted call, not before it, because it can go away between the
  // two. Returning without an answer drops the reply, and the wait then ends with no value.
  std::optional<R> answer = askMain<R>([self, work = std::move(work)](MainReply<R> reply) mutable {
    if (!self) return;
    reply.answer(work(*self));
  });
  return answer ? std::move(*answer) : std::move(fallback);
}

// Turns the runner's member records into the sessions dispatch works with; deps.active converts
// the other way. Any field beyond these three stays at its default.
std::vector<DispatchActiveSession> activeSessions(const std::vector<Run::Active>& members) {
  std::vector<DispatchActiveSession> out;
  out.reserve(members.size());
  for (const Run::Active& one : members) {
    DispatchActiveSession session;
    session.clientKind = one.clientKind;
    session.sessionID = one.sessionID;
    session.agent = one.agent;
    out.push_back(std::move(session));
  }
  return out;
}

// Only the description crosses over, so the runner can show a dispatch error but not tell its
// kind.
Run::Failure failure(const DispatchFailure& error) { return Run::Failure{error.describe()}; }

// A dispatch call made for the orchestrator session from the runner's thread: the tools and calling session
// are taken on the main thread, the call is made here. None once the topic is gone.
template <class T, class Body>
std::optional<DispatchResult<T>> callAs(const QPointer<LoopsModel>& self, const std::string& session, Body body) {
  using Caller = DispatchResult<LoopsModel::OrchestratorCaller>;
  // Two layers come back: the outer optional is empty when nobody answered, and the inner result
  // holds dispatch's own error, which is passed on as if the call itself had failed.
  std::optional<Caller> caller = askMain<Caller>([self, session](MainReply<Caller> reply) {
    if (self) reply.answer(self->orchestratorCaller(session));
  });
  if (!caller) return std::nullopt;
  if (!*caller) return DispatchResult<T>(std::unexpected(std::move(caller->error())));
  // Made on the runner's thread so that a slow dispatch call does not hold up the main thread.
  // `caller` keeps the tools alive until body returns.
  return body((*caller)->tools, MCPCallScope{(*caller)->calling, {}});
}

}  // namespace

WorkerPool& LoopsModel::workers() const { return *model_.env().workers; }

// Wraps a cancellation in the error types dispatch callers expect, so work that never ran reads as
// cancelled.
DispatchFailure LoopsModel::notRun() { return DispatchFailure(MCPFailure(ModelError(Cancellation{}))); }

// Used both for the runner's membersDir and by resumeBack; the two must agree, or kept members
// would not be found again.
std::filesystem::path LoopsModel::workgroupDir() const { return workgroup_back::restartDir(home_); }

// Has to run before the runner is built or a member is made or reopened: home_ goes into the
// runner's directory, and memberLock_ is used without a null test.
void LoopsModel::createMemberLocks(const std::string& home) {
  home_ = home;
  memberLock_ = std::make_unique<WorkgroupMemberLock>(home, "member");
  soloLock_ = std::make_unique<WorkgroupMemberLock>(home, "solo");
}

// Built on first use and then kept. It is shared so that a job in onRunner can hold the runner
// beyond the life of this topic.
WorkgroupBackRun& LoopsModel::back() {
  if (!back_) back_ = std::make_shared<WorkgroupBackRun>(backDeps());
  return *back_;
}

WorkgroupBackRun::Deps LoopsModel::backDeps() { return backDepsOver(QPointer<LoopsModel>(this)); }

// The operations capture the guarded pointer and never `this`, because the runner calls them from
// worker threads and may outlast the topic. Those that need model state hop to the main thread for
// it.
WorkgroupBackRun::Deps LoopsModel::backDepsOver(const QPointer<LoopsModel>& self) {
  Run::Deps deps;
  // Posted without waiting, unlike the operations that need an answer, so the session and text are
  // copied into the call.
  deps.say = [self](const Run::Session& session, const std::string& text) {
    postToMain([self, session, text] {
      if (self) self->say(text, session);
    });
  };
  deps.persona = [self](const Run::Session& session) {
    return onMain<std::string>(self, {}, [session](LoopsModel& m) { return m.model_.persona(session); });
  };
  deps.cwd = [self](const Run::Session& session) {
    return onMain<std::optional<std::string>>(self, std::nullopt,
                                              [session](LoopsModel& m) { return m.sessionFolder(session); });
  };
  deps.dispatchReady = [self] {
    return onMain<bool>(self, false, [](LoopsModel& m) { return m.model_.topics().dispatch->hasDispatchSession(); });
  };
  // A session-only folder is refused without writing anything, so that mark does not turn into a
  // lasting one. For other folders, true means the trust was really stored.
  deps.trust = [self](const std::string& folder) {
    return onMain<bool>(self, false, [folder](LoopsModel& m) {
      const FolderTrust trust(m.model_.env().paths.dataRoot, m.home_);
      if (trust.isSessionOnly(folder)) return false;
      return trust.remember(folder).has_value();
    });
  };
  deps.models = [self](const std::string&) {
    return onMain<std::vector<std::string>>(self, {}, [](LoopsModel& m) {
      std::vector<std::string> ids;
      for (const QuvModel& model : m.model_.topics().account->models()) ids.push_back(model.id);
      return ids;
    });
  };
  // Needs no model state, so it runs directly on the calling thread.
  deps.runs = [](const std::string& folder) { return FolderTrust::notes(folder); };
  deps.makeMember = [self](const Member& member) {
    using Made = std::expected<std::string, Problem>;
    return onMain<Made>(self, std::unexpected(Problem{std::string(back_member_texts::quitting), false}),
                        [member](LoopsModel& m) { return m.makeBackMember(member); });
  };
  deps.active = [self](const Run::Session& session) -> Run::Result<std::vector<Run::Active>> {
    auto listed = callAs<std::vector<DispatchActiveSession>>(
        self, session, [](const DispatchTools& tools, const MCPCallScope& scope) { return tools.sessions(scope); });
    // A topic that is gone gives an empty list, while a refusal by dispatch reaches the runner as
    // a failure. deps.groups draws the same line.
    if (!listed) return std::vector<Run::Active>{};
    if (!*listed) return std::unexpected(failure(listed->error()));
    std::vector<Run::Active> out;
    for (const DispatchActiveSession& one : **listed) out.push_back({one.clientKind, one.sessionID, one.agent});
    return out;
  };
  deps.makeGroup = [self](const Run::Session& session, const std::vector<Run::Active>& members) -> Run::Result<std::string> {
    auto made = callAs<Workgroup>(self, session, [&](const DispatchTools& tools, const MCPCallScope& scope) {
      return tools.createWorkgroup(activeSessions(members), scope);
    });
    // The empty label without a failure means the topic went away, not that dispatch refused.
    if (!made) return std::string();
    if (!*made) return std::unexpected(failure(made->error()));
    const Workgroup group = std::move(**made);
    // The returned value is ignored, but the wait matters: orchStart has been called with the new
    // group's id before the runner gets its label.
    onMain<bool>(self, false, [session, id = group.id](LoopsModel& m) {
      m.orchStart(session, id, false);
      return true;
    });
    // An alias "lead" gives "워크그룹(나: lead)"; an empty one gives just "워크그룹".
    return back_member_texts::groupLabel(group.myAlias);
  };
  deps.groups = [self](const Run::Session& session) -> Run::Result<std::vector<Workgroup>> {
    auto listed = callAs<std::vector<Workgroup>>(
        self, session, [](const DispatchTools& tools, const MCPCallScope& scope) { return tools.workgroups(scope); });
    if (!listed) return std::vector<Workgroup>{};
    if (!*listed) return std::unexpected(failure(listed->error()));
    return std::move(**listed);
  };
  deps.addGroup = [self](const Run::Session& session, const std::string& group,
                         const std::vector<Run::Active>& members) -> Run::Result<std::string> {
    auto added = callAs<Workgroup>(self, session, [&](const DispatchTools& tools, const MCPCallScope& scope) {
      return tools.addToWorkgroup(group, activeSessions(members), scope);
    });
    if (!added) return std::string();
    if (!*added) return std::unexpected(failure(added->error()));
    // As in makeGroup, orchStart is called before the label goes back, here with the id the caller
    // passed in.
    onMain<bool>(self, false, [session, group](LoopsModel& m) {
      m.orchStart(session, group, false);
      return true;
    });
    return back_member_texts::groupLabel((*added)->myAlias);
  };
  deps.removeMember = [self](const Run::Session& session, const std::string& group,
                             const std::string& alias) -> Run::Result<void> {
    auto removed = callAs<void>(self, session, [&](const DispatchTools& tools, const MCPCallScope& scope) {
      return tools.removeFromWorkgroup(group, alias, scope);
    });
    // Only an error from dispatch is a failure; when the topic is gone the removal counts as done,
    // since nobody is left to act on it.
    if (removed && !*removed) return std::unexpected(failure(removed->error()));
    return {};
  };
  // New member projects go through the new-project run over the live environment, with the model's update
  // addresses as they are when the project is made; a build without the workflow pack offers none.
  if (workflow::WorkflowPackContent::shared() != nullptr) {
    deps.makeProject = [self](const std::string& folder, const workgroup_back::NewProject& project,
                              std::stop_token stop) -> std::optional<std::string> {
      using Addresses = std::optional<workflow::WorkflowNewLive::Addresses>;
      // Only the addresses need the main thread. The environment and the project run are made on
      // the calling worker, so the window stays responsive meanwhile.
      const Addresses addresses =
          onMain<Addresses>(self, std::nullopt, [](LoopsModel& m) { return workflowNewAddresses(m.model_); });
      if (!addresses) return std::string(back_member_texts::quitting);
      const std::optional<workflow::workflow_new::Env> env = workflow::WorkflowNewLive::env(folder, *addresses);
      // Stays empty when there is no environment; makeProject is called even so and gives the
      // answer for that case.
      workgroup_back::ProjectFlow flow;
      if (env) {
        // Captures locals of this call by reference, so the flow must not be kept past
        // makeProject.
        flow = [&env, &stop](const workflow::workflow_new::Request& request) {
          return workflow::workflow_new::run(*env, request, stop);
        };
      }
      return workgroup_back::makeProject(flow, project);
    };
  }
  // Waits until the member has really ended, not just until the main thread took the call, which
  // can last the full 3 seconds of endBackMember's looks. The answer is dropped because a topic
  // that is gone ends the wait as well.
  deps.endMember = [self](const Run::Session& member) {
    (void)askMain<bool>([self, member](MainReply<bool> reply) {
      if (self) self->endThenAnswer(member, std::move(reply));
    });
  };
  // False both when the app is quitting and when the topic is already gone, so the runner needs
  // one test for the two.
  deps.alive = [self] { return onMain<bool>(self, false, [](LoopsModel& m) { return !m.backQuitting_; }); };
  deps.membersDir = workgroupDir();
  deps.clock = model_.env().clock;
  return deps;
}

// No value means the session is not listed; reopenBackMember uses that as its test for a session
// that still exists.
std::optional<std::string> LoopsModel::sessionFolder(const std::string& session) const {
  const auto& listed = *model_.state().sessions;
  const auto found = std::ranges::find(listed, session, &SessionMeta::id);
  if (found == listed.end()) return std::nullopt;
  return found->cwd;
}

// Everything that can refuse comes before the first change to the member maps and the open list,
// so a refused member never shows up as open. The order is: limit, folder lock, settings, model,
// stored session, session lock, and only then the lists.
std::expected<std::string, workgroup_back::Problem> LoopsModel::makeBackMember(const workgroup_back::Member& member) {
  QUV_REQUIRE_MAIN_THREAD();
  SessionsAndRuns& s = model_.state();
  auto refuse = [](std::string_view text) { return std::unexpected(Problem{std::string(text), false}); };
  // Checked before the folder lock is taken, so this refusal has nothing to give back.
  if (auto full = open_sessions::refusal(static_cast<int>(s.openIDs->size()))) return refuse(*full);
  if (!memberLock_->acquire(member.dir)) {
    // The one refusal here whose Problem carries true: the folder is held by another member,
    // whereas the rest carry false.
    return std::unexpected(Problem{WorkgroupMemberLock::runningText({member.dir}), true});
  }
  // From here on a refusal gives the folder back first.
  auto release = [&](std::string_view text) {
    memberLock_->release(member.dir);
    return refuse(text);
  };
  const std::shared_ptr<const LoadedSettings> settings = model_.settings(member.dir);
  // The member's session is created with bypassPermissions below, so settings that forbid that
  // mode rule the member out altogether.
  if (settings->bypassDisabled()) return release(back_member_texts::bypassForbidden);

  // A model named for the member wins. Otherwise the choice is made from the folder's settings,
  // the account's default and the models on offer.
  std::optional<std::string> model = member.model.empty() ? std::nullopt : std::optional(member.model);
  if (!model) {
    std::vector<std::string> offered;
    for (const QuvModel& one : model_.topics().account->models()) offered.push_back(one.id);
    model = model_choice::pick(settings->model(), model_.topics().account->defaultModel(), offered);
  }
  // Both no choice and an empty name end here, so newSession gets a non-empty model name.
  if (!model || model->empty()) return release(back_member_texts::noModel);

  auto made = s.workspace->newSession(std::filesystem::path(member.dir), *model, PermissionMode::bypassPermissions);
  if (!made) return release(made.error().describe());
  SessionMeta meta = std::move(*made);
  // A role "reviewer" in /work/api gives the title "reviewer (api)".
  meta.title = member.role + " (" + std::filesystem::path(member.dir).filename().string() + ")";
  const SessionStore& store = s.workspace->store();
  // The title was set after newSession returned, so the changed record has to be written
  // explicitly.
  if (auto written = store.writeMeta(meta); !written) return release(written.error().describe());
  // The role goes into the transcript as well as into the personas map below; if it cannot be
  // stored, the member is refused.
  if (auto noted = store.append(SessionEvent::persona(member.role, model_.env().clock->now()), meta.id); !noted) {
    return release(noted.error().describe());
  }
  if (!s.locks->acquire(meta.id)) return release(back_member_texts::sessionInUse);

  const std::string& id = meta.id;
  // Remembers which folder lock belongs to the session, so endBackMember can release it knowing
  // only the session id.
  backFolders_.insert_or_assign(id, member.dir);
  backMembers_.insert(id);
  s.personas.modify([&](StringMap<std::string>& personas) { personas.insert_or_assign(id, member.role); });
  model_.topics().dispatch->nameSession(id, member.name);
  (void)store.append(SessionEvent::dispatchName(member.name, model_.env().clock->now()), id);
  // The list is reloaded before the id is opened, so code that looks an open id up among the
  // sessions, as sessionFolder does, can find it.
  model_.reloadSessions();
  s.openIDs.modify([&](std::vector<std::string>& ids) { ids.push_back(id); });
  model_.topics().remote->remoteSync();
  model_.topics().dispatch->updateDispatchSession();
  return id;
}

// No value means success; a text is the reason for refusing. Unlike makeBackMember it creates no
// session and picks no model, since both come with the stored one.
std::optional<std::string> LoopsModel::reopenBackMember(const workgroup_back::Kept& kept) {
  SessionsAndRuns& s = model_.state();
  const std::string& id = kept.resume;
  const std::string& folder = kept.member.dir;
  if (!sessionFolder(id)) return std::string(back_member_texts::noSession);
  if (std::ranges::find(*s.openIDs, id) != s.openIDs->end()) return std::string(back_member_texts::alreadyOpen);
  if (auto full = open_sessions::refusal(static_cast<int>(s.openIDs->size()))) return full;
  // Tested before either lock is taken, so a refusal up to here needs no release.
  if (model_.settings(folder)->bypassDisabled()) return std::string(back_member_texts::bypassForbiddenShort);
  if (!memberLock_->acquire(folder)) return WorkgroupMemberLock::runningText({folder});
  // Two locks are needed, the folder's and the session's. If the second fails, the first is given
  // back, or the folder would stay taken with no member in it.
  if (!s.locks->acquire(id)) {
    memberLock_->release(folder);
    return std::string(back_member_texts::sessionInUseShort);
  }
  backFolders_.insert_or_assign(id, folder);
  backMembers_.insert(id);
  model_.topics().dispatch->nameSession(id, kept.member.name);
  s.openIDs.modify([&](std::vector<std::string>& ids) { ids.push_back(id); });
  model_.topics().remote->remoteSync();
  model_.topics().dispatch->updateDispatchSession();
  return std::nullopt;
}

// Asks the run to stop, waits a bounded time for it, takes the session off the open list and frees
// the folder. The id is taken by value because the coroutine outlives the caller's string.
QCoro::Task<> LoopsModel::endBackMember(std::string session) {
  QUV_REQUIRE_MAIN_THREAD();
  QPointer<LoopsModel> self(this);
  SessionsAndRuns& s = model_.state();
  if (const auto found = s.runs->find(session); found != s.runs->end()) {
    // Holds a share of the run, so it stays valid here even if its map entry goes away.
    const std::shared_ptr<SessionRun> run = found->second;
    // A run can be waiting for an approval; cancelling those first lets it get on to notice the
    // stop request.
    run->approvals->cancelAll(ApprovalCenter::runStopped);
    if (run->task) run->task->request_stop();
  }
  // A run that is gone after 250 ms is noticed after the third wait, at about 300 ms. With no run
  // there is no wait at all, and one that hangs on is left after 30 waits.
  for (int look = 0; look < endLooks && s.runs->contains(session); ++look) {
    co_await ClockWait(*model_.env().timers, this, endLookEvery);
    // The topic may have been destroyed during the wait, so nothing reached through it, `s`
    // included, may be touched before this test.
    if (!self) co_return;
  }
  // Looked up again after the wait, because the session may have been closed in the meantime.
  if (std::ranges::find(*s.openIDs, session) != s.openIDs->end()) {
    if (s.runs->contains(session)) {
      // A running session cannot be closed: it leaves the open list, and keeps its session lock until the
      // run ends, so no other instance writes into the transcript it still appends to.
      s.openIDs.modify([&](std::vector<std::string>& ids) { std::erase(ids, session); });
      model_.topics().remote->remoteSync();
      model_.topics().dispatch->updateDispatchSession();
    } else {
      model_.closeSession(session);
    }
  }
  // Done even when the session was no longer open, so that a member closed another way is
  // forgotten too.
  backMembers_.erase(session);
  if (const auto folder = backFolders_.find(session); folder != backFolders_.end()) {
    // The path is read out of the map entry, so the entry is erased only afterwards.
    memberLock_->release(folder->second);
    backFolders_.erase(folder);
  }
}

// Collects the members kept for a session and hands them to resumeBackTask. With `restart`, the
// records left for a restart are taken as well and merged with the saved ones.
void LoopsModel::resumeBack(const std::string& session, bool restart) {
  QUV_REQUIRE_MAIN_THREAD();
  const std::filesystem::path dir = workgroupDir();
  std::vector<Kept> restarted;
  if (restart) {
    auto taken = workgroup_back::takeRestart(dir, session);
    // A failure here ends the resume with a notice, before the saved members are even read.
    if (!taken) return say(std::string(back_member_texts::resumeFailed) + taken.error().describe(), session);
    restarted = std::move(*taken);
  }
  auto saved = workgroup_back::loadMembers(dir, session);
  if (!saved) return say(std::string(back_member_texts::resumeFailed) + saved.error().describe(), session);
  std::vector<Kept> merged = workgroup_back::merge(restarted, *saved);
  // A session without kept members is the ordinary case and gets no notice.
  if (merged.empty()) return;
  resumeBackTask(session, std::move(merged));
}

// Reopens each member on the main thread, hands the reopened ones to the runner, reports once and
// then prompts those that were interrupted. With three kept, one refused and one of the others cut
// off mid-run, two are adopted, one is named as failed and one is told to continue.
QCoro::Task<> LoopsModel::resumeBackTask(std::string session, std::vector<workgroup_back::Kept> kept) {
  QPointer<LoopsModel> self(this);
  WorkgroupBackRun& runner = back();
  // Members already running for this session mean there is nothing to bring back; going on would
  // adopt a second set beside them.
  if (!runner.running(session).empty()) co_return;
  SessionsAndRuns& s = model_.state();
  if (std::ranges::find(*s.openIDs, session) == s.openIDs->end()) co_return;

  std::vector<std::string> failed;
  std::vector<Kept> started;
  std::vector<Kept> goingOn;
  const SessionStore& store = s.workspace->store();
  for (const Kept& one : kept) {
    // Read before the reopening, so the verdict rests on the transcript as the last run left it.
    // One that cannot be read counts as not cut off.
    const auto events = store.read(one.resume);
    const bool cut = events && workgroup_back::endedMidRun(*events);
    // A refusal costs only this member: it is noted as role and reason for the notice, and the
    // loop goes on.
    if (auto refused = reopenBackMember(one)) {
      failed.push_back(one.member.role + " (" + *refused + ")");
      continue;
    }
    started.push_back(one);
    if (cut) goingOn.push_back(one);
  }
  // Named, not a temporary of the await: the work is owned by the worker's job from here on.
  std::function<void(WorkgroupBackRun&, std::stop_token)> adopt = [session, started](WorkgroupBackRun& back,
                                                                                      std::stop_token) {
    // Works on copies of the session id and the list, as it runs on a worker while this coroutine
    // is suspended.
    back.adopt(session, started);
  };
  // Awaited so that the runner knows its members before any of them is prompted below.
  co_await onRunner(std::move(adopt));
  if (!self) co_return;
  // No group id is at hand here, unlike in makeGroup and addGroup, and with no member back there
  // is nothing to start for.
  if (!started.empty()) orchStart(session, std::nullopt, false);
  std::vector<std::string> names;
  for (const Kept& one : goingOn) names.push_back(one.member.name);
  say(workgroup_back::resumedText(started.size(), failed, names), session);
  // Only members cut off mid-run get the prompt; the others had finished their turn and wait for
  // new work.
  for (const Kept& one : goingOn) {
    model_.send(std::string(back_texts::continuePrompt), {}, {}, one.resume, {});
  }
}

QCoro::Task<> LoopsModel::endThenAnswer(std::string session, MainReply<bool> reply) {
  // The reply waits in the topic, not in this frame: when the topic goes while the member ends, the runner's
  // wait ends with it.
  const std::int64_t token = ++endReplyCount_;
  // Keyed by a running number rather than the session, so two requests to end the same member each
  // keep their own reply.
  endReplies_.emplace(token, std::move(reply));
  QPointer<LoopsModel> self(this);
  co_await endBackMember(std::move(session));
  if (!self) co_return;
  // Looked up afresh, because the map may have changed while the member was ending.
  if (const auto found = endReplies_.find(token); found != endReplies_.end()) {
    found->second.answer(true);
    endReplies_.erase(found);
  }
}

// Runs work on a worker thread with the runner. Blocking there is what lets the runner's
// operations wait for answers from the main thread.
QCoro::Task<> LoopsModel::onRunner(std::function<void(WorkgroupBackRun&, std::stop_token)> work) {
  back();
  // The job holds its own share of the runner, so it can finish even if the topic goes away while
  // it runs.
  auto job = [runner = back_, work = std::move(work)](std::stop_token stop) { work(*runner, stop); };
  co_await onWorker(workers(), this, std::move(job));
}

void LoopsModel::stopBack(const std::string& session) {
  // Without a runner there are no members to stop, and onRunner would build one just for this.
  if (!back_) return;
  onRunner([session](WorkgroupBackRun& back, std::stop_token) { (void)back.stop(session); });
}

// Finishes only when stopAll has returned, so a caller can await it; stopBack, by contrast, starts
// its work and returns at once.
QCoro::Task<> LoopsModel::stopAllBack() {
  if (!back_) co_return;
  std::function<void(WorkgroupBackRun&, std::stop_token)> stopAll = [](WorkgroupBackRun& back, std::stop_token) {
    back.stopAll();
  };
  co_await onRunner(std::move(stopAll));
}

void LoopsModel::backCommand(WorkgroupBackCommand command, const std::string& args, const std::string& session) {
  QUV_REQUIRE_MAIN_THREAD();
  // Only create has a solo form. It is handled right here by soloCreate and does not go through
  // the runner.
  if (command == WorkgroupBackCommand::create && workgroup_solo::isSoloCommand(args)) {
    return soloCreate(session, args);
  }
  // These commands can block until the main thread answers, so running them on this thread would
  // have it wait for itself. The arguments are copied because the call returns before the work is
  // done.
  onRunner([command, args, session](WorkgroupBackRun& back, std::stop_token stop) {
    switch (command) {
      case WorkgroupBackCommand::create: return back.create(session, args, stop);
      case WorkgroupBackCommand::confirm: return back.confirm(session, stop);
      case WorkgroupBackCommand::cancel: return back.cancel(session);
      case WorkgroupBackCommand::end: return back.end(session);
      case WorkgroupBackCommand::add: return back.add(session, args, stop);
      case WorkgroupBackCommand::remove: return back.remove(session, args);
    }
  });
}

}  // namespace quv::app
