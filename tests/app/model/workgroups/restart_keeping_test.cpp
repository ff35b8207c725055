// Restart keeping over the real loops topic: the restart notice with its loop phrase, the loop files, the
// shown orchestrator's member record and the remembered session written before the relaunch and the end;
// the next model over the same home reopens the remembered session unless another instance holds it, and
// puts back the loops that may go on; a session held elsewhere is marked with its notice.
#include <gtest/gtest.h>

#include <fstream>

#include "app/model/workgroups/coordination_texts.h"
#include "coordination_rig.h"
#include "core/settings/app_preferences.h"
#include "engine/goals/loop_restart.h"
#include "engine/session/session_locks.h"
#include "engine/workgroups/workgroup_back_records.h"

namespace quv::test {
namespace {

using namespace std::chrono_literals;
using workgroup_back::Kept;
using workgroup_back::Member;

// Reads the remembered session id straight from the preference store, past the model. A missing
// key and a value that is not a string both come back as nullopt.
std::optional<std::string> remembered(CoordinationRig& r) {
  const auto value = r.f.t->env.preferences->storeForMigration().value(app_preferences::resumeSessionKey);
  if (!value || !value->asString()) return std::nullopt;
  return std::string(*value->asString());
}

// Dereferences the path without a check, so the session id must be one that loop_restart::file
// accepts.
std::filesystem::path loopFile(CoordinationRig& r, const std::string& session) {
  return *loop_restart::file(r.home(), session);
}

// Two loops belong to the shown session and one to another, so the test sees both that a loop file
// is written per session and that the notice counts them together: 2 + 1 = 3.
TEST(RestartKeeping, ARestartWritesLoopsMembersAndTheShownSessionThenRelaunchesAndEnds) {
  CoordinationRig r;
  r.make();
  const std::string shownID = r.session("orch", "orchestrator");
  const std::string other = r.session("api");
  ASSERT_TRUE(r.show(shownID));
  r.loops->loopCommand("5m check the deploy", shownID);
  r.loops->loopCommand("10m look at the queue", shownID);
  r.loops->loopCommand("1h tidy", other);
  ASSERT_EQ(r.loops->loopCount(), 3u);
  const Kept writer{Member{"writer", r.folder("docs"), "writer-ab12", ""}, "member-1"};
  // The member is adopted by the shown session, whose restart record is read back below and must
  // hold this one entry.
  r.loops->back().adopt(shownID, {writer});

  const std::filesystem::path log = r.home() / "update-relaunch.log";
  r.model().restartApp(log);
  EXPECT_EQ(r.shownCount("↻ 다시 시작합니다 — 이 세션을 다시 엽니다… with its 3 loops"), 1);
  // The restart goes on after restartApp has returned, so the test pumps until both steps are
  // recorded. The relaunch must come before the terminate, as the order of the two entries shows.
  ASSERT_TRUE(pumpUntil([&] { return r.restarts.size() == 2; }));
  EXPECT_EQ(r.restarts, (std::vector<std::string>{"relaunch " + log.string(), "terminate"}));
  EXPECT_TRUE(std::filesystem::exists(loopFile(r, shownID)));
  EXPECT_TRUE(std::filesystem::exists(loopFile(r, other)));
  const auto kept = workgroup_back::takeRestart(r.home() / ".quv" / "workgroup", shownID);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->size(), 1u);
  EXPECT_EQ(remembered(r), shownID);
}

// Two separate rigs, because a restart ends its model's life: the first has a shown session and no
// loops, the second a loop and no shown session.
TEST(RestartKeeping, WithoutLoopsTheTextStandsAloneAndWithoutAShownSessionTheKeyGoes) {
  {
    CoordinationRig r;
    r.make();
    const std::string id = r.session("p");
    ASSERT_TRUE(r.show(id));
    r.model().restartApp(r.home() / "log");
    EXPECT_EQ(r.shownNotices().back(), std::string(app::coordination_texts::restarting));
    ASSERT_TRUE(pumpUntil([&] { return r.restarts.size() == 2; }));
    EXPECT_FALSE(std::filesystem::exists(r.home() / ".quv" / "workgroup" / ("restart-" + id + ".json")))
        << "no members: no record";
  }
  {
    CoordinationRig r;
    r.make();
    const std::string id = r.session("p");
    r.loops->loopCommand("5m ping", id);
    // An older value is planted first. Without it, the nullopt below would hold even if the
    // restart left the key alone.
    app_preferences::saveResumeSession("older", r.f.t->env.preferences->storeForMigration());
    r.model().restartApp(r.home() / "log");
    ASSERT_TRUE(pumpUntil([&] { return r.restarts.size() == 2; }));
    EXPECT_TRUE(std::filesystem::exists(loopFile(r, id)));
    EXPECT_EQ(remembered(r), std::nullopt) << "no shown session removes the key";
  }
}

// `every` is in seconds, so 300 is five minutes and 30 falls below the one-minute floor.
LoopJobs::Job job(std::int64_t id, double every, std::string prompt, WallTime until, std::int64_t runs, WallTime next) {
  return LoopJobs::Job{id, every, std::move(prompt), until, runs, next, std::nullopt, false};
}

// Saved state is written by hand, a second model is made over it, and then the two resume calls
// run in launch order: first the session, then the loops.
TEST(RestartKeeping, TheNextLaunchReopensTheSessionAndPutsBackTheLoopsThatMayGoOn) {
  CoordinationRig r;
  r.make();
  const std::string id = r.session("p");
  const std::string quiet = r.session("q");
  const WallTime now = r.clock().now();
  const WallTime later = now + std::chrono::hours(24);
  std::vector<LoopJobs::Job> saved{
      job(1, 300, "check the deploy", later, 4, now + std::chrono::seconds(120)),
      job(2, 600, "gone", now - std::chrono::seconds(1), 2, now),  // its end passed
      job(3, 30, "too often", later, 0, now),                     // below a minute
      job(4, 300, "", later, 0, now),                             // empty
  };
  // Ten more valid jobs join the one valid job above, which makes eleven candidates for ten
  // places.
  for (int i = 0; i < 10; ++i) saved.push_back(job(10 + i, 300, "job " + std::to_string(i), later, 0, now));
  ASSERT_TRUE(loop_restart::write(saved, r.home(), id));
  // create_directories answers false when the directory already exists, which is no failure here,
  // hence the `|| true`.
  ASSERT_TRUE(std::filesystem::create_directories(loopFile(r, quiet).parent_path()) || true);
  std::ofstream(loopFile(r, quiet)) << "{ not json";
  app_preferences::saveResumeSession(id, r.f.t->env.preferences->storeForMigration());

  // The second make() plays the next launch: a new model that finds the loop files and the
  // remembered key of the first one's home.
  r.make();
  r.model().resumeAfterUpdate();
  ASSERT_TRUE(shown(r.f));
  EXPECT_EQ(*r.s().selectedID, id);
  // Reopening uses the key up, so a later launch does not reopen the same session again.
  EXPECT_EQ(remembered(r), std::nullopt);
  r.model().resumeLoopsAfterUpdate();
  const LoopJobs& table = r.loops->loops().at(id);
  ASSERT_EQ(table.jobs.size(), 10u) << "the gone, too frequent and empty jobs and the eleventh stay out";
  EXPECT_EQ(table.jobs[0].prompt, "check the deploy");
  EXPECT_EQ(table.jobs[0].runs, 4);
  // The saved due time survives: the job is due 120 s from now, not a full 300 s interval after
  // the restart.
  EXPECT_EQ(table.jobs[0].next, now + std::chrono::seconds(120));
  EXPECT_EQ(r.shownCount(*loop_restart::resumed(10)), 1);
  EXPECT_TRUE(r.loops->tickerRunning());
  EXPECT_FALSE(std::filesystem::exists(loopFile(r, quiet))) << "taken, broken or not";
  EXPECT_FALSE(r.loops->loops().contains(quiet));

  // The broken file's notice reaches its session when it is shown.
  CoordinationRig other;
  other.make();
  const std::string broken = other.session("b");
  std::filesystem::create_directories(loopFile(other, broken).parent_path());
  std::ofstream(loopFile(other, broken)) << "[1, 2";
  // The session is shown before the loops are resumed, so that the notice lands where
  // shownNotices() can read it.
  ASSERT_TRUE(other.show(broken));
  other.model().resumeLoopsAfterUpdate();
  const auto notices = other.shownNotices();
  ASSERT_FALSE(notices.empty());
  EXPECT_TRUE(notices.back().starts_with("loop: the loops could not go on after the restart: ")) << notices.back();
}

// In both halves the remembered key is dropped although nothing was opened, so the next launch
// does not try again.
TEST(RestartKeeping, TheRememberedSessionStaysClosedWhenHeldElsewhereOrUnderAManagedProblem) {
  {
    CoordinationRig r;
    r.make();
    const std::string id = r.session("p");
    app_preferences::saveResumeSession(id, r.f.t->env.preferences->storeForMigration());
    r.make();
    // A second lock table over the same data root plays the other instance. It stays in scope to
    // the end of the block, so the session is still held when it is opened by hand below.
    SessionLocks child(r.f.t->env.paths.dataRoot);
    ASSERT_TRUE(child.acquire(id));
    r.model().resumeAfterUpdate();
    // Gives an opening that was merely queued the chance to run, so that the empty selection means
    // a refusal and not a delay.
    pumpTurns(3);
    EXPECT_EQ(*r.s().selectedID, std::nullopt);
    EXPECT_EQ(remembered(r), std::nullopt);

    // Opening it by hand is refused with the notice, and the list marks it.
    r.model().openSession(id);
    EXPECT_TRUE(r.s().sessionsInUse->contains(id));
    EXPECT_EQ(r.notice(),
              "이 세션은 다른 quv-mac이 쓰고 있어 열지 않았습니다. 그쪽에서 이어 가거나, 세션 목록의 \"복사해 이어 "
              "가기\"로 복사본에서 이어 가세요.");
  }
  {
    CoordinationRig r;
    r.make();
    const std::string id = r.session("p");
    const WallTime now = r.clock().now();
    ASSERT_TRUE(loop_restart::write({job(1, 300, "ping", now + std::chrono::hours(1), 0, now)}, r.home(), id));
    app_preferences::saveResumeSession(id, r.f.t->env.preferences->storeForMigration());
    // The broken settings must be on disk before the second make(), since the new model already
    // reports the problem right after it is made.
    std::filesystem::create_directories(r.f.t->env.paths.managedSettings.parent_path());
    std::ofstream(r.f.t->env.paths.managedSettings) << "{ broken";
    r.make();
    ASSERT_TRUE(r.s().managedProblem->has_value());
    r.model().resumeAfterUpdate();
    r.model().resumeLoopsAfterUpdate();
    EXPECT_EQ(*r.s().selectedID, std::nullopt);
    EXPECT_EQ(remembered(r), std::nullopt);
    EXPECT_EQ(r.loops->loopCount(), 1u) << "the loops come back all the same";
  }
}

}  // namespace
}  // namespace quv::test
