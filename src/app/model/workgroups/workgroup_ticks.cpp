// Orchestrator ticks: "/workgroup loop" as a loop job of "/workgroup tick", one tick under the folder's loop
// lock (its full or short prompt with the delivery state and, on full ticks, the folder's handover), the loop
// locks given up once no session of their folder has a tick loop, and each session's reply book.
#include <QtCore/QPointer>
#include <QtCore/QTimeZone>

#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "app/model/workgroups/coordination_texts.h"
#include "app/model/workgroups/loops_model.h"
#include "engine/workgroups/workgroup_look.h"

namespace quv::app {
namespace {

namespace orchestrator = workgroup_orchestrator;

// The interval the sent-message look follows when the session has no tick loop.
constexpr double tickEveryDefault = 600;

}  // namespace

// Both pointers are empty until this runs, and the tick code tests for that: without them a tick
// takes no lock and adds no handover.
void LoopsModel::createLocks(const std::string& home) {
  loopLock_ = std::make_unique<WorkgroupLoopLock>(home);
  handover_ = std::make_unique<WorkgroupHandover>(home);
}

// A tick loop is an ordinary loop job, told apart only by its prompt being exactly the tick
// command.
bool LoopsModel::hasTickLoop(const std::string& session) const {
  const auto table = loops_.find(session);
  if (table == loops_.end()) return false;
  return std::ranges::any_of(table->second.jobs, [](const LoopJobs::Job& job) { return job.prompt == orchestrator::tick; });
}

// Keeps a session to one tick loop: a second request gets a notice with the id and interval of the
// first. Otherwise the arguments become the text of a normal loop command, so loopCommand creates
// the job.
void LoopsModel::workgroupLoop(const std::string& args, const std::string& session) {
  QUV_REQUIRE_MAIN_THREAD();
  if (const auto table = loops_.find(session); table != loops_.end()) {
    for (const LoopJobs::Job& job : table->second.jobs) {
      if (job.prompt == orchestrator::tick) return model_.setNotice(orchestrator::alreadyRuns(job.id, job.every));
    }
  }
  const std::optional<std::string> spec = orchestrator::loopSpec(args);
  if (!spec) return model_.setNotice(std::string(orchestrator::loopUsage()));
  loopCommand(*spec, session);
}

void LoopsModel::workgroupTick(const std::string& session) {
  QUV_REQUIRE_MAIN_THREAD();
  std::optional<std::string> folder;
  for (const SessionMeta& meta : *model_.state().sessions) {
    if (meta.id == session) {
      folder = meta.cwd;
      break;
    }
  }
  // A folder whose lock is held elsewhere loses this tick, not its loop; the next tick tries
  // again. The waiting text is said once per wait, as getting the lock clears the mark. A session
  // not in the list has no folder, and its tick goes on without a lock.
  if (folder && loopLock_) {
    if (!loopLock_->acquire(*folder)) {
      if (loopLockSaid_.insert(session).second) say(std::string(WorkgroupLoopLock::waiting), session);
      return;
    }
    loopLockedFolders_.insert(*folder);
    loopLockSaid_.erase(session);
  }
  tickTask(session, std::move(folder));
}

// Collects the members, lets the look at sent messages finish, then builds and sends one prompt.
// Each co_await gives the main thread away, so the model is checked after it, and map entries are
// looked up afresh rather than held across it.
QCoro::Task<> LoopsModel::tickTask(std::string session, std::optional<std::string> folder) {
  QPointer<LoopsModel> self(this);
  auto running = std::make_shared<std::vector<workgroup_back::Member>>();
  // Named, not temporaries of the co_await expressions: their captures must live exactly once.
  std::function<void(WorkgroupBackRun&, std::stop_token)> ask = [running, session](WorkgroupBackRun& runner,
                                                                                    std::stop_token) {
    for (const workgroup_back::Kept& kept : runner.kept(session)) running->push_back(kept.member);
  };
  co_await onRunner(std::move(ask));
  if (!self) co_return;
  std::vector<workgroup_back::Member> saved;
  // If the saved members cannot be loaded, the list stays empty and the tick still goes out.
  if (auto loaded = workgroup_back::loadMembers(workgroupDir(), session)) {
    for (const workgroup_back::Kept& kept : *loaded) saved.push_back(kept.member);
  }

  const auto counter = tickCounters_.find(session);
  // A session without a counter has sent no tick yet, so its first is full. The value is fixed
  // here and serves the prompt, the handover and the count alike.
  const bool full = counter == tickCounters_.end() || counter->second.nextIsFull();
  const std::shared_ptr<WorkgroupReplies> replies = workgroupReplies(session);
  const std::shared_ptr<WorkgroupSent> sent = replies->sent();
  if (const std::shared_ptr<DispatchPresence> presence = model_.topics().dispatch->presenceOf(session)) {
    double every = tickEveryDefault;
    if (const auto table = loops_.find(session); table != loops_.end()) {
      for (const LoopJobs::Job& job : table->second.jobs) {
        if (job.prompt == orchestrator::tick) {
          every = job.every;
          break;
        }
      }
    }
    auto look = [presence, sent, session, every](std::stop_token stop) {
      workgroup_look::look(*presence, *sent, session, every, stop);
    };
    // Awaited so that the look is over before the block of sent messages is read from the same
    // book below.
    co_await onWorker(workers(), this, std::move(look));
    if (!self) co_return;
  }

  std::string prompt = full ? orchestrator::text(*running, saved) : orchestrator::shortText(*running, saved);
  if (const std::string block = sent->block(); !block.empty()) prompt += "\n\n" + block;
  if (full && folder && handover_) {
    const std::string zone = QTimeZone::systemTimeZoneId().toStdString();
    const std::string handover = handover_->text(*folder, session, handoverForce_.contains(session), zone);
    if (!handover.empty()) prompt += "\n\n" + handover;
  }
  // Marked before the send, so the mark is already there if the prompt is taken up at once; a
  // refusal takes it back.
  model_.state().tickPending.insert(session);
  if (const auto refused = sendForLoop(prompt, session, coordination_texts::tickCannotTake)) {
    model_.state().tickPending.erase(session);
    model_.setNotice(std::string(coordination_texts::tickNotSent) + *refused);
    co_return;
  }
  // Only a tick that was taken counts. After a refused full tick, the counter and the forced
  // handover stay as they were, so the next tick is due to be full again.
  tickCounters_[session].sent(full);
  if (full) handoverForce_.erase(session);
}

// A folder keeps its lock while at least one listed session in it has a tick loop. With two such
// sessions in one folder, ending one loop changes nothing; ending the second frees the lock here.
void LoopsModel::releaseIdleLoopLocks() {
  if (loopLockedFolders_.empty() || !loopLock_) return;
  StringSet active;
  for (const SessionMeta& meta : *model_.state().sessions) {
    if (hasTickLoop(meta.id)) active.insert(meta.cwd);
  }
  for (auto folder = loopLockedFolders_.begin(); folder != loopLockedFolders_.end();) {
    if (active.contains(*folder)) {
      ++folder;
    } else {
      loopLock_->release(*folder);
      // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
      folder = loopLockedFolders_.erase(folder);
    }
  }
  std::erase_if(loopLockSaid_, [this](const std::string& session) { return !hasTickLoop(session); });
}

// The book is made on first use and then shared, so requests, ticks and expiries of a session all
// work on the same one.
std::shared_ptr<WorkgroupReplies> LoopsModel::workgroupReplies(const std::string& session) {
  auto& replies = workgroupReplyBook_[session];
  if (!replies) replies = std::make_shared<WorkgroupReplies>(model_.env().clock);
  return replies;
}

}  // namespace quv::app
