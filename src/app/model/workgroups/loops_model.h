// The loops-and-workgroups topic of the app model. Loop jobs: a table per session ("/loop 5m check the
// deploy"), a one-second ticker on the model's timers that runs while any job exists and asks every table what
// is due, and the steps carried out in order: a prompt through the send path, a slash command under the
// paired device's rules, a workgroup tick. It also keeps which sessions have automatic handling switched off
// and the notices already told once per session.
#pragma once

#include <QtCore/QObject>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <QtCore/QPointer>
#include <qcoro/qcorotask.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <vector>

#include "app/model/model_topics.h"
#include "app/model/workgroups/orch_state.h"
#include "app/model/runtime/ask_main.h"
#include "app/model/runtime/on_worker.h"
#include "core/composer/slash_commands.h"
#include "engine/dispatch/dispatch_tools.h"
#include "engine/workgroups/workgroup_back_records.h"
#include "engine/workgroups/workgroup_back_run.h"
#include "engine/workgroups/workgroup_locks.h"
#include "app/model/runtime/main_timers.h"
#include "app/model/runtime/published.h"
#include "app/model/sessions/state/sessions_runs.h"
#include "engine/goals/loop_jobs.h"
#include "app/model/workgroups/workgroup_find.h"
#include "engine/workgroups/workgroup_handover.h"
#include "engine/workgroups/workgroup_orchestrator.h"
#include "engine/workgroups/workgroup_replies.h"
#include "engine/workgroups/orch_channel_messages.h"
#include "engine/mcp/mcp_connection.h"

namespace quv::app {

class AppModel;

enum class LoopsField { workgroupOff };

// What the platform would hold while loops exist to keep the app from being put to sleep. Nothing suspends a
// busy Qt app on Linux and an idle-sleep inhibitor would keep the machine awake, so the token holds nothing;
// it only marks the ticker's life.
struct LoopActivity {
  std::string reason;
};

class LoopsModel final : public QObject, public LoopsTopic {
  Q_OBJECT
 public:
  static constexpr std::string_view activityReason = "quv loops";

  explicit LoopsModel(AppModel& model);
  ~LoopsModel() override;

  Publisher publisher;
  // Sessions whose automatic handling of requests is switched off.
  Published<StringSet> workgroupOff{publisher, LoopsField::workgroupOff};

  // Loop jobs.
  void loopCommand(const std::string& text, const std::string& session) override;
  std::size_t loopCount() const override;
  const StringMap<LoopJobs>& loops() const { return loops_; }
  bool tickerRunning() const { return loopTimer_.active(); }
  const std::optional<LoopActivity>& loopActivity() const { return loopActivity_; }
  // The passes run so far.
  std::int64_t passes() const { return passes_; }
  // Tells the session something (the notice rule): on screen and on the paired device when it is shown, else
  // into its running copy; a session neither shown nor running gets nothing. While the shown session's
  // transcript is still being read, the notice waits for the read, which would otherwise replace it.
  void say(const std::string& text, const std::string& session);

  // Automatic handling and the notices told once.
  bool workgroupIsOff(const std::string& session) const override { return workgroupOff->contains(session); }
  std::string setWorkgroupAuto(bool on, const std::string& session) override;
  // How many workgroup requests ran by themselves in each session since its handling was last switched on.
  const StringMap<std::int64_t>& workgroupRuns() const { return workgroupRuns_; }
  bool skipTold(const std::string& session, const std::string& key) const override;
  void noteSkipTold(const std::string& session, const std::string& key) override;

  // Background members (back_members.cpp). The runner, built on first use and kept for the model's life.
  WorkgroupBackRun& back();
  // The operations the runner is built over; each holds this topic weakly and answers its fallback once the
  // topic is gone. They are called on the runner's threads, never on the main thread.
  WorkgroupBackRun::Deps backDeps();
  void createMemberLocks(const std::string& home) override;
  // Creates, opens and locks a member session in the member's folder; the new session's id or the refusal.
  std::expected<std::string, workgroup_back::Problem> makeBackMember(const workgroup_back::Member& member);
  // Stops and closes a member session and frees its folder; a run that ignores its stop keeps the session
  // lock until it ends, out of the open list.
  QCoro::Task<> endBackMember(std::string session);
  void resumeBack(const std::string& session, bool restart) override;
  bool isBackMember(const std::string& session) const override { return backMembers_.contains(session); }
  const StringSet& backMembers() const { return backMembers_; }
  const StringMap<std::string>& backFolders() const { return backFolders_; }
  void stopBack(const std::string& session) override;
  void setBackQuitting() override { backQuitting_ = true; }
  bool backQuitting() const { return backQuitting_; }
  QCoro::Task<> stopAllBack() override;
  void backCommand(WorkgroupBackCommand command, const std::string& args, const std::string& session) override;
  // Runs `work` with the runner on a worker; ends when the work has.
  QCoro::Task<> onRunner(std::function<void(WorkgroupBackRun&, std::stop_token)> work);
  // The folder of the workgroup files: ~/.quv/workgroup.
  std::filesystem::path workgroupDir() const;

  // Orchestrator channels (orchestrator.cpp).
  // The dispatch tools and the calling session of a session's dispatch calls: its announced dispatch id, or
  // none when it never was announced (the stored session header then applies).
  struct OrchestratorCaller {
    DispatchTools tools;
    std::optional<std::string> calling;
  };
  DispatchResult<OrchestratorCaller> orchestratorCaller(const std::string& session) const;
  // Runs `body` on a worker with the dispatch tools, every dispatch call of it made for that session.
  template <class T>
  QCoro::Task<DispatchResult<T>> asOrchestrator(
      std::string session, std::function<DispatchResult<T>(const DispatchTools&, const MCPCallScope&)> body);
  void orchStart(const std::string& session, const std::optional<std::string>& group, bool solo);
  QCoro::Task<> orchEndAll() override;
  const StringMap<std::shared_ptr<OrchState>>& orchStates() const { return orchStates_; }
  bool orchRegistered(const std::string& session) const override;
  // Whether the session may take up a channel request now: open, automatic handling on, an orchestrator.
  bool orchCanRun(const std::string& session);
  // The channel loop of one session (orch_channel.cpp): finds the product, registers, keeps the push stream,
  // looks at the inbox while needed, unregisters at its end.
  QCoro::Task<> orchRun(std::shared_ptr<OrchState> state, std::string cwd);
  void orchEnsureStream(const std::shared_ptr<OrchState>& state);
  void orchPushed(const std::shared_ptr<OrchState>& state, const std::string& id);
  // The channel calls (orch_calls.cpp). Registration gives the seconds before the next attempt, none once
  // registered; a look returns after its messages were handled; a read gives none after telling why.
  QCoro::Task<std::optional<double>> orchRegister(std::shared_ptr<OrchState> state);
  QCoro::Task<> orchLook(std::shared_ptr<OrchState> state);
  QCoro::Task<std::optional<orch_channel::Item>> orchRead(std::shared_ptr<OrchState> state, std::string id);
  QCoro::Task<> orchUnregister(std::shared_ptr<OrchState> state);
  // One batch of channel messages (orch_handle.cpp): skipped, parked, run or queued.
  QCoro::Task<> orchHandle(std::shared_ptr<OrchState> state, std::vector<orch_channel::Item> items, bool preChecked);
  // The folders whose solo lock this app holds.
  std::size_t soloLocksHeld() const { return soloLock_ ? soloLock_->heldCount() : 0; }
  // The single orchestrator.
  void soloCreate(const std::string& session, const std::string& args);
  void resumeSolo(const std::string& session) override;

  // Restart keeping (restart_keeping.cpp): loop files before the one suspension, then the shown session's
  // background members; after the relaunch the loops come back into their sessions.
  QCoro::Task<> keepForRestart() override;
  void saveLoopsForUpdate();
  void resumeLoopsAfterUpdate() override;

  // Orchestrator ticks (workgroup_ticks.cpp).
  void createLocks(const std::string& home) override;
  void workgroupLoop(const std::string& args, const std::string& session) override;
  void workgroupTick(const std::string& session) override;
  void dropTickCounter(const std::string& session) override { tickCounters_.erase(session); }
  void forceHandover(const std::string& session) override { handoverForce_.insert(session); }
  std::shared_ptr<WorkgroupReplies> workgroupReplies(const std::string& session) override;
  const StringMap<workgroup_orchestrator::TickCounter>& tickCounters() const { return tickCounters_; }
  const StringSet& loopLockedFolders() const { return loopLockedFolders_; }
  WorkgroupLoopLock& loopLock() { return *loopLock_; }

  // Automatic workgroup requests (workgroup_requests.cpp).
  bool workgroupKnows(const std::string& session, const std::string& id) const override;
  void addWorkgroupPushed(const std::string& session, const DispatchMessage& message) override;
  void workgroupAutoCheck(const std::string& session, bool pushed) override;
  void workgroupExpired(const std::string& session, const std::string& id) override;
  const StringMap<StringSet>& workgroupSeen() const { return workgroupSeen_; }
  const StringSet& workgroupChecking() const { return workgroupChecking_; }
  const StringMap<std::int64_t>& workgroupRetries() const { return workgroupRetries_; }

 private:
  // Notices (session, text) said while that session's shown transcript was being read.
  std::vector<std::pair<std::string, std::string>> heldNotices_;
  void sayHeld();
  WorkerPool& workers() const;
  // What a dispatch call stopped before it gave an answer fails with.
  static DispatchFailure notRun();
  WorkgroupBackRun::Deps backDepsOver(const QPointer<LoopsModel>& self);
  // Ends a member for the runner and answers it then.
  QCoro::Task<> endThenAnswer(std::string session, MainReply<bool> reply);
  std::optional<std::string> reopenBackMember(const workgroup_back::Kept& kept);
  QCoro::Task<> resumeBackTask(std::string session, std::vector<workgroup_back::Kept> kept);
  std::optional<std::string> sessionFolder(const std::string& session) const;
  bool isOrchestrator(const std::string& session);

  // The orchestrator channel's inner steps (orch_channel.cpp, orch_calls.cpp, orch_handle.cpp).
  struct OrchAccess {
    std::shared_ptr<MCPConnection> connection;
    std::string calling;
  };
  enum class OrchNoAccess { unpublished, connecting, missing };
  std::expected<OrchAccess, OrchNoAccess> orchAccess(const OrchState& state) const;
  // One tool call of the channel on a worker, made for the state's published session: the answer's text, or
  // the reason it failed as the user reads it.
  QCoro::Task<std::expected<std::string, std::string>> orchCall(OrchAccess access, std::string tool, JSONValue arguments);
  bool orchGoesOn(const std::shared_ptr<OrchState>& state) const;
  QCoro::Task<> orchNap(std::shared_ptr<OrchState> state);
  // Queues a batch on the state's chain; `done` fires when it was handled.
  void orchEnqueue(const std::shared_ptr<OrchState>& state, std::vector<orch_channel::Item> items, bool preChecked,
                   std::shared_ptr<MainEvent> done);
  QCoro::Task<> orchBatch(std::weak_ptr<OrchState> weak, std::vector<orch_channel::Item> items, bool preChecked,
                          std::shared_ptr<MainEvent> done);
  // Runs the prompts (joined) or queues them into the running run; keeps them when the run is refused.
  void orchDeliver(const std::shared_ptr<OrchState>& state, std::vector<std::string> prompts, bool told);
  MonoTime orchNow() const;

  void startLoopTimer();
  void loopTick();
  std::optional<std::string> loopBusyReason(const std::string& session) const;
  void carryOut(const std::string& prompt, const std::string& session);
  // Sends a prompt for the loops; nothing when it was taken, else why not: the notice the refusing send set,
  // or `fallback` when it set none.
  std::optional<std::string> sendForLoop(const std::string& prompt, const std::string& session,
                                         std::string_view fallback);
  // The loop locks no session needs any more.
  void releaseIdleLoopLocks();
  bool hasTickLoop(const std::string& session) const;
  QCoro::Task<> tickTask(std::string session, std::optional<std::string> folder);
  bool isOpen(const std::string& session) const;
  // Tells the session once per key; the key is kept only when the notice reached the session.
  void tellOnce(const std::string& session, const std::string& key, const std::string& text);
  void workgroupFound(const std::string& session, std::optional<FoundRequest> found, bool failed);
  QCoro::Task<> workgroupSearch(std::string session, std::string dispatchID, StringSet seen,
                                std::vector<DispatchMessage> pushed);
  void runWorkgroupRequest(const std::string& session, const FoundRequest& found);

  AppModel& model_;
  StringMap<LoopJobs> loops_;
  MainTimer loopTimer_;
  std::optional<LoopActivity> loopActivity_;
  std::int64_t passes_ = 0;
  StringMap<StringSet> workgroupSkipTold_;
  StringMap<std::int64_t> workgroupRuns_;

  std::shared_ptr<WorkgroupBackRun> back_;  // shared with the work running on it
  std::map<std::int64_t, MainReply<bool>> endReplies_;
  std::int64_t endReplyCount_ = 0;
  std::unique_ptr<WorkgroupMemberLock> memberLock_;
  std::unique_ptr<WorkgroupMemberLock> soloLock_;
  std::string home_;
  StringSet backMembers_;
  StringMap<std::string> backFolders_;
  bool backQuitting_ = false;
  std::unique_ptr<WorkgroupLoopLock> loopLock_;
  std::unique_ptr<WorkgroupHandover> handover_;
  StringMap<workgroup_orchestrator::TickCounter> tickCounters_;
  StringSet handoverForce_;
  StringSet loopLockedFolders_;
  StringSet loopLockSaid_;
  StringMap<std::shared_ptr<WorkgroupReplies>> workgroupReplyBook_;
  StringMap<StringSet> workgroupSeen_;
  StringSet workgroupChecking_;
  StringMap<std::vector<DispatchMessage>> workgroupPushed_;
  StringSet workgroupNoRoleTold_;
  StringMap<std::int64_t> workgroupRetries_;
  StringMap<MainTimer> retryTimers_;
  StringMap<std::shared_ptr<OrchState>> orchStates_;
};

template <class T>
QCoro::Task<DispatchResult<T>> LoopsModel::asOrchestrator(
    std::string session, std::function<DispatchResult<T>(const DispatchTools&, const MCPCallScope&)> body) {
  auto caller = orchestratorCaller(session);
  if (!caller) co_return std::unexpected(std::move(caller.error()));
  auto call = [caller = std::move(*caller), body = std::move(body)](std::stop_token stop) {
    return body(caller.tools, MCPCallScope{caller.calling, stop});
  };
  auto answer = co_await onWorker(workers(), this, std::move(call));
  if (!answer) co_return std::unexpected(notRun());
  co_return std::move(*answer);
}

}  // namespace quv::app
