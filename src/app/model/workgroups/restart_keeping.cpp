// Restart keeping: before the app quits for a restart, every session's loop jobs go to their files and the
// shown session's background members to its restart record; after the relaunch the loops come back into the
// sessions still listed.
#include <QtCore/QPointer>

#include "app/model/app_model.h"
#include "app/model/workgroups/coordination_texts.h"
#include "app/model/workgroups/loops_model.h"
#include "core/settings/app_preferences.h"
#include "engine/goals/loop_restart.h"

namespace quv::app {

QCoro::Task<> LoopsModel::keepForRestart() {
  QUV_REQUIRE_MAIN_THREAD();
  saveLoopsForUpdate();
  const std::optional<std::string> shown = *model_.state().selectedID;
  if (!shown) co_return;
  QPointer<LoopsModel> self(this);
  auto kept = std::make_shared<std::vector<workgroup_back::Kept>>();
  // Named, not a temporary of the co_await expression: its captures must live exactly once.
  std::function<void(WorkgroupBackRun&, std::stop_token)> ask = [kept, session = *shown](WorkgroupBackRun& runner,
                                                                                          std::stop_token) {
    *kept = runner.kept(session);
  };
  co_await onRunner(std::move(ask));
  if (!self) co_return;
  // An empty list writes nothing; a failed write costs only the members' return.
  (void)workgroup_back::saveRestart(workgroupDir(), *shown, *kept);
}

void LoopsModel::saveLoopsForUpdate() {
  const std::filesystem::path home(model_.env().home);
  for (const auto& [session, table] : loops_) {
    if (table.jobs.empty()) continue;
    (void)loop_restart::write(table.jobs, home, session);
  }
}

void LoopsModel::resumeLoopsAfterUpdate() {
  QUV_REQUIRE_MAIN_THREAD();
  const std::filesystem::path home(model_.env().home);
  const WallTime now = model_.env().clock->now();
  for (const std::string& session : loop_restart::sessions(home)) {
    const auto& listed = *model_.state().sessions;
    if (std::ranges::none_of(listed, [&](const SessionMeta& meta) { return meta.id == session; })) continue;
    auto taken = loop_restart::take(home, session);
    if (!taken) {
      say(std::string(coordination_texts::loopsNotResumed) + taken.error().describe(), session);
      continue;
    }
    if (!*taken) continue;
    LoopJobs table = loops_.contains(session) ? loops_.at(session) : LoopJobs{};
    const std::size_t count = table.restore(**taken, now);
    loops_.insert_or_assign(session, std::move(table));
    if (const auto text = loop_restart::resumed(static_cast<std::int64_t>(count))) say(*text, session);
  }
  if (loopCount() > 0) startLoopTimer();
}

}  // namespace quv::app

namespace quv::app {

void AppModel::restartApp(const std::filesystem::path& log) {
  QUV_REQUIRE_MAIN_THREAD();
  const std::string notice = std::string(coordination_texts::restarting) +
                             loop_restart::note(static_cast<std::int64_t>(topics_.loops->loopCount()));
  s_.transcript.modify([&](ChatTranscript& transcript) { transcript.addNotice(notice); });
  topics_.remote->remoteNotice(notice);
  restartTask(*s_.selectedID, log);
}

QCoro::Task<> AppModel::restartTask(std::optional<std::string> shown, std::filesystem::path log) {
  QPointer<AppModel> self(this);
  co_await keepForRestart();
  if (!self) co_return;
  app_preferences::saveResumeSession(shown, env_.preferences->storeForMigration());
  if (restartHooks_.relaunch) restartHooks_.relaunch(log);
  if (restartHooks_.terminate) restartHooks_.terminate();
}

}  // namespace quv::app
