// Orchestrator ticks over the real loops topic: the full-then-five-short cadence, refused sends that leave
// the cadence and say why, the delivery block and another session's handover on full ticks (the session's
// own after a clear), the /workgroup loop words, and the folder's loop lock held by another process.
#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

#include "app/model/sessions/state/model_texts.h"
#include "coordination_rig.h"
#include "engine/workgroups/workgroup_handover.h"
#include "engine/workgroups/workgroup_locks.h"
#include "engine/workgroups/workgroup_orchestrator.h"

namespace quv::test {
namespace {

namespace orchestrator = workgroup_orchestrator;

struct TickRig : CoordinationRig {
  std::string id;
  TickRig() {
    make();
    id = session("orch", "orchestrator");
    EXPECT_TRUE(show(id));
  }
  // One manual tick that is sent; its run ended; the prompt it sent.
  std::string tick() {
    const std::size_t before = prompts->size();
    loops->workgroupTick(id);
    if (!sent(before + 1)) return "(nothing sent)";
    EXPECT_TRUE(endRun(id));
    return prompts->back();
  }
  std::string zone() const { return QTimeZone::systemTimeZoneId().toStdString(); }
};

TEST(WorkgroupTicks, TicksRunFullThenFiveShortAndARefusedSendLeavesTheCadence) {
  TickRig r;
  const std::string full = orchestrator::text({}, {});
  const std::string brief = orchestrator::shortText({}, {});
  EXPECT_EQ(r.tick(), full);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.tick(), brief) << i;

  // A refusal that gives its reason is named; one that gives none says the session cannot take it, not the
  // reason left over from before.
  r.s().shellRunning = app::StringSet{r.id};
  r.loops->workgroupTick(r.id);
  ASSERT_TRUE(pumpUntil([&] { return r.notice().starts_with("워크그룹: 오케스트레이터"); }));
  EXPECT_EQ(r.notice(), "워크그룹: 오케스트레이터 회차를 보내지 못했습니다 — " + std::string(app::model_texts::sendShellRunning));
  r.s().shellRunning = app::StringSet{};
  ASSERT_TRUE(r.model().send("a long task"));
  ASSERT_TRUE(r.sent(5));
  r.loops->workgroupTick(r.id);
  ASSERT_TRUE(pumpUntil([&] { return r.notice().ends_with("세션이 지금 메시지를 받을 수 없습니다"); })) << r.notice();
  EXPECT_EQ(r.notice(), "워크그룹: 오케스트레이터 회차를 보내지 못했습니다 — 세션이 지금 메시지를 받을 수 없습니다");
  EXPECT_TRUE(r.s().tickPending.empty());
  ASSERT_TRUE(r.endRun(r.id));

  EXPECT_EQ(r.tick(), brief);
  EXPECT_EQ(r.tick(), brief);
  EXPECT_EQ(r.tick(), full) << "the refusals did not count";
}

TEST(WorkgroupTicks, FullTicksCarryTheDeliveryBlockAndAnotherSessionsHandover) {
  TickRig r;
  const std::string folder = r.folder("orch");
  const WorkgroupHandover handover(r.home());
  handover.save("the last round's report", folder, "an-earlier-session", r.clock().now());
  const std::string handed = handover.text(folder, r.id, false, r.zone());
  ASSERT_FALSE(handed.empty());
  // A twin of the session's tracker on the same clock gives, tick by tick, the block the tick must append.
  const auto sent = r.loops->workgroupReplies(r.id)->sent();
  WorkgroupSent twin(r.f.t->clock);
  for (WorkgroupSent* tracker : {sent.get(), &twin}) {
    tracker->add("q-1", "writer-ab12", r.clock().now());
    (void)tracker->expire("q-1", r.clock().now());
  }
  const auto expected = [&](bool full, const std::string& handoverText) {
    std::string prompt = full ? orchestrator::text({}, {}) : orchestrator::shortText({}, {});
    if (const std::string block = twin.block(); !block.empty()) prompt += "\n\n" + block;
    if (!handoverText.empty()) prompt += "\n\n" + handoverText;
    // The send path keeps a prompt without its trailing line breaks.
    while (prompt.ends_with('\n')) prompt.pop_back();
    return prompt;
  };
  std::string want = expected(true, handed);
  ASSERT_NE(want.find("writer-ab12"), std::string::npos) << "the block names the member";
  EXPECT_EQ(r.tick(), want);
  want = expected(false, "");
  EXPECT_EQ(r.tick(), want) << "short ticks carry no handover";

  // The session's own report is left out, until a clear forces it in.
  handover.save("my own report", folder, r.id, r.clock().now());
  r.loops->dropTickCounter(r.id);
  want = expected(true, handover.text(folder, r.id, false, r.zone()));
  EXPECT_EQ(r.tick(), want);
  const std::string own = handover.text(folder, r.id, true, r.zone());
  ASSERT_NE(own.find("my own report"), std::string::npos);
  r.loops->dropTickCounter(r.id);
  r.loops->forceHandover(r.id);
  want = expected(true, own);
  EXPECT_EQ(r.tick(), want);
  r.loops->dropTickCounter(r.id);
  want = expected(true, handover.text(folder, r.id, false, r.zone()));
  EXPECT_EQ(r.tick(), want) << "the force lasts one full tick";
}

TEST(WorkgroupTicks, TheLoopWordsMakeATickLoopOnce) {
  TickRig r;
  struct Case {
    std::string args;
    double every;
  };
  for (const Case& c : {Case{"15m", 900}, Case{"2분", 120}, Case{" 3시간 ", 10800}, Case{"", 600}}) {
    const std::string id = r.session("s" + std::to_string(static_cast<int>(c.every)), "orchestrator");
    r.loops->workgroupLoop(c.args, id);
    ASSERT_TRUE(r.loops->loops().contains(id)) << c.args;
    ASSERT_EQ(r.loops->loops().at(id).jobs.size(), 1u) << c.args;
    EXPECT_EQ(r.loops->loops().at(id).jobs[0].prompt, orchestrator::tick) << c.args;
    EXPECT_EQ(r.loops->loops().at(id).jobs[0].every, c.every) << c.args;
    r.model().setNotice(std::nullopt);
    r.loops->workgroupLoop("5m", id);
    EXPECT_EQ(r.notice(), orchestrator::alreadyRuns(r.loops->loops().at(id).jobs[0].id, c.every)) << c.args;
    EXPECT_EQ(r.loops->loops().at(id).jobs.size(), 1u);
  }
  r.loops->workgroupLoop("often", r.id);
  EXPECT_EQ(r.notice(), orchestrator::loopUsage());
  EXPECT_FALSE(r.loops->loops().contains(r.id) && !r.loops->loops().at(r.id).jobs.empty());
}

TEST(WorkgroupTicks, AFolderLockHeldElsewhereWaitsWithOneNoticeAndTheLockGoesWithTheLastLoop) {
  TickRig r;
  const std::string folder = r.folder("orch");
  WorkgroupLoopLock other(r.home());
  ASSERT_TRUE(other.acquire(folder));
  r.loops->workgroupTick(r.id);
  r.loops->workgroupTick(r.id);
  pumpTurns(3);
  EXPECT_EQ(r.shownCount(WorkgroupLoopLock::waiting), 1);
  EXPECT_TRUE(r.prompts->empty());
  other.release(folder);

  r.loops->workgroupLoop("", r.id);
  ASSERT_TRUE(r.passes(1));
  ASSERT_TRUE(r.sent(1)) << "the first pass after the release ticks";
  EXPECT_TRUE(r.loops->loopLockedFolders().contains(folder));
  EXPECT_FALSE(other.acquire(folder)) << "held while the tick loop runs";
  ASSERT_TRUE(r.endRun(r.id));
  r.loops->loopCommand("stop " + std::to_string(r.loops->loops().at(r.id).jobs[0].id), r.id);
  EXPECT_EQ(r.loops->loopCount(), 0u);
  ASSERT_TRUE(r.passes(1));
  EXPECT_TRUE(r.loops->loopLockedFolders().empty());
  EXPECT_TRUE(other.acquire(folder)) << "given up at the pass that found no tick loop";
  other.release(folder);

  // Again waiting: the notice shows once more for the new stretch.
  ASSERT_TRUE(other.acquire(folder));
  r.loops->workgroupTick(r.id);
  pumpTurns(3);
  EXPECT_EQ(r.shownCount(WorkgroupLoopLock::waiting), 2) << "taking the lock ended the first stretch";
}

TEST(WorkgroupTicks, ASessionMissingFromTheListTicksWithoutALock) {
  TickRig r;
  const std::string folder = r.folder("orch");
  r.s().sessions = std::vector<SessionMeta>{};
  r.loops->workgroupTick(r.id);
  ASSERT_TRUE(pumpUntil([&] { return !r.notice().empty(); }));
  EXPECT_TRUE(r.loops->loopLockedFolders().empty());
  WorkgroupLoopLock other(r.home());
  EXPECT_TRUE(other.acquire(folder)) << "no lock was taken";
  EXPECT_EQ(r.notice(), "워크그룹: 오케스트레이터 회차를 보내지 못했습니다 — 세션이 지금 메시지를 받을 수 없습니다")
      << "the send path itself needs the listing";
}

}  // namespace
}  // namespace quv::test
