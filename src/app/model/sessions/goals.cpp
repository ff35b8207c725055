// Goals from the user's side: setting, pausing, resuming and clearing the selected session's goal, and the
// goals the model proposes, offered to the user and answered. The controller blocks on its lock (a run's goal
// step may hold it), so every call on it runs on a worker; the commands of one session wait on that session's
// goal queue, so they reach its controller in the order they were given.
//
// The goal controller's header comes before any Qt header: it has a member named like Qt's `emit` keyword.
#include "engine/goals/goal_controller.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <utility>

#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "app/model/sessions/state/model_texts.h"
#include "engine/base/text.h"
#include "engine/goals/goal_prompts.h"

namespace quv::app {
namespace {

// Turns the user's goal commands into controller calls and, where a goal is to start, into a
// message sent to its session. The public commands check the selection and run state on the main
// thread, then queue a coroutine that does the controller work and comes back to update the model.
// Setting, resuming and approving meet in startGoal, which pauses the goal again if the send is
// refused. Queued steps hold a guarded pointer to the model; if it is gone, they return this
// finished task, so the queue still has something to run.
QCoro::Task<> skipped() { co_return; }

}  // namespace

// Reads the published snapshot instead of asking the controller, so it cannot block on the
// controller's lock.
std::optional<goals::GoalSnapshot> AppModel::selectedGoal() const {
  if (!*s_.selectedID) return std::nullopt;
  const auto found = s_.goalSnapshots->find(**s_.selectedID);
  if (found == s_.goalSnapshots->end()) return std::nullopt;
  return found->second;
}

void AppModel::queueGoal(const std::string& id, SerialChain::Operation operation) {
  QUV_REQUIRE_MAIN_THREAD();
  // A session's first command creates the map entry with a null pointer, which is filled on the
  // next line; later commands find the same chain and line up behind it.
  std::unique_ptr<SerialChain>& queue = s_.goalQueues[id];
  if (!queue) queue = std::make_unique<SerialChain>();
  queue->enqueue(std::move(operation));
}

void AppModel::setGoal(const std::string& objective) {
  QUV_REQUIRE_MAIN_THREAD();
  // Trimmed before the test, so an objective of only spaces or line breaks is ignored, and "  fix
  // tests " is stored as "fix tests".
  std::string trimmed(text::trim(objective, text::TrimSet::whitespacesAndNewlines));
  if (trimmed.empty() || isRunning()) return;
  const auto meta = selectedMeta();
  if (!meta) return;
  auto controller = goalController(*meta);
  goals::GoalOptions options = settings(meta->cwd)->goalOptions();
  QPointer self(this);
  // Session, controller and options are fixed now, so a later change of selection does not
  // redirect the command. armGoal takes its arguments by value, so its coroutine does not lean on
  // the lambda's captures.
  queueGoal(meta->id, [self, id = meta->id, controller, options, trimmed = std::move(trimmed)]() {
    return self ? self->armGoal(id, controller, options, trimmed) : skipped();
  });
}

void AppModel::pauseGoal() {
  QUV_REQUIRE_MAIN_THREAD();
  if (!*s_.selectedID) return;
  if (isRunning()) {
    // The run's end pauses the interrupted goal itself.
    stop();
    return;
  }
  const auto meta = selectedMeta();
  if (!meta) return;
  QPointer self(this);
  queueGoal(meta->id, [self, controller = goalController(*meta)]() {
    return self ? self->pauseQueued(controller) : skipped();
  });
}

void AppModel::resumeGoal() {
  QUV_REQUIRE_MAIN_THREAD();
  if (!*s_.selectedID || isRunning()) return;
  const auto meta = selectedMeta();
  if (!meta) return;
  QPointer self(this);
  queueGoal(meta->id, [self, id = meta->id, controller = goalController(*meta)]() {
    return self ? self->resumeQueued(id, controller) : skipped();
  });
}

void AppModel::clearGoal() {
  QUV_REQUIRE_MAIN_THREAD();
  // Unlike setting and resuming, clearing is not refused during a run.
  const auto meta = selectedMeta();
  if (!meta) return;
  QPointer self(this);
  queueGoal(meta->id, [self, controller = goalController(*meta)]() {
    return self ? self->clearQueued(controller) : skipped();
  });
}

void AppModel::answerGoalProposal(const GoalProposalRequest& request, bool approve) {
  QUV_REQUIRE_MAIN_THREAD();
  // Taken down first, so the offer disappears with either answer, even when the session has no
  // controller any more.
  s_.goalProposal = std::nullopt;
  // Only an existing controller is looked up and none is created, since the proposal lives in the
  // one that made it.
  const auto found = s_.goalControllers.find(request.sessionID);
  if (found == s_.goalControllers.end()) return;
  goals::GoalOptions options;
  const auto listed = std::ranges::find_if(*s_.sessions, [&](const SessionMeta& m) { return m.id == request.sessionID; });
  // A session that is no longer listed has no folder to read settings from, so the default options
  // stay.
  if (listed != s_.sessions->end()) options = settings(listed->cwd)->goalOptions();
  QPointer self(this);
  queueGoal(request.sessionID, [self, id = request.sessionID, controller = found->second, options, approve]() {
    return self ? self->answerQueued(id, controller, options, approve) : skipped();
  });
}

QCoro::Task<std::optional<goals::GoalSnapshot>> AppModel::offerGoalProposal(
    std::string id, std::shared_ptr<goals::GoalController> controller) {
  QPointer self(this);
  // Read here when no other thread holds the goal, else on a worker.
  auto lookHere = [controller] { return controller->snapshotAtOnce(); };
  auto look = [controller](std::stop_token) { return controller->snapshot(); };
  std::optional<goals::GoalSnapshot> snapshot =
      co_await onWorkerUnless(*env_.workers, this, std::move(lookHere), std::move(look));
  if (!self || !snapshot) co_return std::nullopt;
  // Only a proposed objective is put before the user; the snapshot is returned for any other state
  // as well.
  if (snapshot->pending && snapshot->pending->kind == goals::GoalProposal::objectiveKind) {
    s_.goalProposal = GoalProposalRequest{std::move(id), snapshot->pending->objective};
  }
  co_return snapshot;
}

QCoro::Task<> AppModel::armGoal(std::string id, std::shared_ptr<goals::GoalController> controller,
                                goals::GoalOptions options, std::string objective) {
  QPointer self(this);
  // Both calls share one job, so the options are in place before the objective is set.
  auto arm = [controller, options, objective](std::stop_token) {
    // The run's set-up picks the verifier of each run.
    controller->configure(options, std::nullopt);
    return controller->set(objective);
  };
  std::optional<goals::GoalRecord> record = co_await onWorker(*env_.workers, this, std::move(arm));
  if (!self || !record) co_return;
  co_await startGoal(std::move(id), std::move(controller), goals::initialPrompt(*record));
}

QCoro::Task<> AppModel::pauseQueued(std::shared_ptr<goals::GoalController> controller) {
  co_await pauseOnWorker(std::move(controller));
}

QCoro::Task<> AppModel::resumeQueued(std::string id, std::shared_ptr<goals::GoalController> controller) {
  QPointer self(this);
  auto resume = [controller](std::stop_token) -> std::optional<goals::GoalRecord> {
    if (!controller->resume()) return std::nullopt;
    return controller->record();
  };
  std::optional<std::optional<goals::GoalRecord>> record = co_await onWorker(*env_.workers, this, std::move(resume));
  if (!self || !record) co_return;
  // Two levels again: no result from the worker ended silently above, while an empty record means
  // the goal could not be resumed and gets a notice.
  if (!*record) {
    setNotice(std::string(model_texts::goalNoResume));
    co_return;
  }
  co_await startGoal(std::move(id), std::move(controller), goals::initialPrompt(**record));
}

QCoro::Task<> AppModel::clearQueued(std::shared_ptr<goals::GoalController> controller) {
  // Nothing of the model is used after the await, so no guarded pointer is needed here.
  auto clear = [controller](std::stop_token) { controller->clear(); };
  co_await onWorker(*env_.workers, this, std::move(clear));
}

QCoro::Task<> AppModel::answerQueued(std::string id, std::shared_ptr<goals::GoalController> controller,
                                     goals::GoalOptions options, bool approve) {
  QPointer self(this);
  if (!approve) {
    auto reject = [controller](std::stop_token) { controller->reject(); };
    co_await onWorker(*env_.workers, this, std::move(reject));
    co_return;
  }
  auto take = [controller, options](std::stop_token) {
    controller->configure(options, std::nullopt);
    return controller->approve();
  };
  std::optional<std::optional<goals::GoalRecord>> record = co_await onWorker(*env_.workers, this, std::move(take));
  if (!self || !record || !*record) co_return;
  // Looked at only after the worker is done, since the selection or the runs may have changed
  // meanwhile. The goal starts at once only if its session is shown and idle; otherwise it is
  // paused.
  if (*s_.selectedID == id && !s_.runs->contains(id)) {
    const bool sent = co_await startGoal(id, controller, goals::initialPrompt(**record));
    // A refused send was already paused inside startGoal, so both ways to the notice below leave
    // an approved goal that is paused.
    if (!self || sent) co_return;
  } else {
    co_await pauseOnWorker(controller);
    if (!self) co_return;
  }
  setNotice(std::string(model_texts::goalApproved));
}

QCoro::Task<bool> AppModel::startGoal(std::string id, std::shared_ptr<goals::GoalController> controller,
                                      std::string prompt) {
  // The goal's own session, even when the selection moved while the controller worked.
  if (send(prompt, {}, {}, id)) co_return true;
  // Without a run the goal would stay active with nothing working on it. The pause is awaited here
  // instead of queued, because a queued one would land behind commands given in the meantime.
  co_await pauseOnWorker(std::move(controller));
  co_return false;
}

QCoro::Task<> AppModel::pauseOnWorker(std::shared_ptr<goals::GoalController> controller) {
  // The job holds its own share of the controller, which therefore lives until the pause is done.
  auto pause = [controller](std::stop_token) { controller->pause(goals::GoalCause::pause); };
  co_await onWorker(*env_.workers, this, std::move(pause));
}

}  // namespace quv::app
