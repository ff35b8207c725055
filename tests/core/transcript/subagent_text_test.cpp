/*
 * Pins the exact text shown for background tasks and running subagents, as pure functions of their
 * input. A task record goes through line, which answers nullopt for whatever has no display line,
 * and a notification text goes through delivered, which collects the task ids. A snapshot of a
 * live run and the current time go through liveRow, whose closing part has the form that elapsed
 * is tested for.
 */
#include "core/transcript/subagent_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quv::subagent_text {
namespace {

// Only the kind and the task info are set, so the expected lines can rest on nothing else in the
// event.
SessionEvent taskEvent(SessionEvent::Kind kind, TaskEventInfo info) {
  SessionEvent event;
  event.type = kind;
  event.task = std::move(info);
  return event;
}

TEST(SubagentTextLine, TaskStartedAndUpdatedLines) {
  using K = SessionEvent::Kind;
  using S = std::optional<std::string>;
  struct Case {
    SessionEvent::Kind kind;
    TaskEventInfo info;
    std::optional<Line> line;
  };
  const std::string long100(100, 'd');
  // A completed task whose stop reason is max_turns reads as cut short, not as done: a limit of
  // 100 is named, while 0 or no limit leaves the number out. The statuses "complete" and
  // "completed" mean the same, and a missing status counts as failed. Descriptions give their
  // first line, cut at 80 characters; failure reasons skip leading blank lines and are cut at 120,
  // so 130 letters become 120 and an ellipsis.
  const std::vector<Case> cases = {
      {K::taskStarted,
       {"t1", "explorer", S("map the code\nthen report")},
       Line{"↗ 백그라운드 작업 t1 (explorer) — map the code"}},
      {K::taskStarted, {"t1", "", std::nullopt}, Line{"↗ 백그라운드 작업 t1"}},
      {K::taskStarted, {"t1", "", S("")}, Line{"↗ 백그라운드 작업 t1"}},
      {K::taskStarted, {"t1", "x", S(long100)}, Line{"↗ 백그라운드 작업 t1 (x) — " + std::string(80, 'd') + "…"}},
      {K::taskUpdated,
       {"t1", "explorer", {}, S("completed"), S("result"), S("max_turns"), 100},
       Line{"◐ 작업 t1 (explorer) 턴 상한(100턴)에서 잘림 — 부분 결과"}},
      {K::taskUpdated,
       {"t1", "explorer", {}, S("complete"), {}, S("max_turns"), 0},
       Line{"◐ 작업 t1 (explorer) 턴 상한에서 잘림 — 부분 결과"}},
      {K::taskUpdated,
       {"t1", "explorer", {}, S("completed"), {}, S("max_turns"), std::nullopt},
       Line{"◐ 작업 t1 (explorer) 턴 상한에서 잘림 — 부분 결과"}},
      {K::taskUpdated,
       {"t1", "explorer", {}, S("completed"), S("the whole result"), S("end_turn")},
       Line{"✓ 작업 t1 (explorer) 완료"}},
      {K::taskUpdated, {"t1", "explorer", {}, S("complete")}, Line{"✓ 작업 t1 (explorer) 완료"}},
      {K::taskUpdated, {"t1", "explorer", {}, S("cancelled")}, Line{"✗ 작업 t1 (explorer) 취소됨", true}},
      {K::taskUpdated,
       {"t1", "explorer", {}, S("failed"), S("timeout")},
       Line{"✗ 작업 t1 (explorer) 실패: timeout", true}},
      {K::taskUpdated,
       {"t1", "explorer", {}, S("failed"), S("\n\n" + std::string(130, 'r'))},
       Line{"✗ 작업 t1 (explorer) 실패: " + std::string(120, 'r') + "…", true}},
      {K::taskUpdated, {"t1", "", {}, std::nullopt, S("")}, Line{"✗ 작업 t1 실패", true}},
      {K::user, {"t1", "x"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info.toJSON().jsonString());
    EXPECT_EQ(line(taskEvent(c.kind, c.info)), c.line);
  }
  // The kind alone is not enough: a start record that carries no task info gives no line.
  SessionEvent noTask;
  noTask.type = K::taskStarted;
  EXPECT_EQ(line(noTask), std::nullopt);
}

TEST(SubagentTextDelivered, TaskIdsOfNotificationLines) {
  EXPECT_EQ(delivered("[background task notification] task_id=a1 status=completed\n"
                      "[background task notification] task_id=b2\tmore"),
            "↳ 끝난 작업의 결과를 모델에 전했습니다: a1, b2");
  // A line counts by its opening marker, so zz is ignored although it follows task_id=. The marker
  // lines here give no id, yet the answer is the bare prefix and not nullopt, which is kept for
  // texts without a marker line.
  EXPECT_EQ(delivered("[background task notification] task_id=\nnot a notification task_id=zz\n"
                      "[background task notification] nothing"),
            "↳ 끝난 작업의 결과를 모델에 전했습니다: ");
  EXPECT_EQ(delivered("[background task notification] task_id=x task_id=y"),
            "↳ 끝난 작업의 결과를 모델에 전했습니다: x");
  EXPECT_EQ(delivered("task_id=a1"), std::nullopt);
}

TEST(SubagentTextLive, RowsAndElapsedTimes) {
  goals::LiveRun run;
  run.name = "scout";
  run.background = true;
  run.tool = "Grep";
  run.tokens = 1234;
  run.start = WallTime{} + std::chrono::seconds(100);
  const WallTime now = run.start + std::chrono::seconds(75);
  EXPECT_EQ(liveRow(run, now), "● scout (백그라운드) · Grep · 1.2K 토큰 · 1분 15초");
  run.tool.reset();
  run.background = false;
  // With no tool set the row says the model is thinking, and the description appears as its first
  // non-blank line, trimmed.
  run.description = "  \n find the bug\nin parser ";
  EXPECT_EQ(liveRow(run, now), "● scout · find the bug · 생각 중 · 1.2K 토큰 · 1분 15초");
  run.description = std::string(70, 'x');
  EXPECT_EQ(liveRow(run, now), "● scout · " + std::string(60, 'x') + "… · 생각 중 · 1.2K 토큰 · 1분 15초");

  struct Case {
    double seconds;
    std::string text;
  };
  // Fractions are dropped, negative times count as zero, and from one hour on the seconds
  // disappear: 3725 is 1 hour, 2 minutes and 5 seconds, shown without the 5.
  for (const Case& c : std::vector<Case>{{-5, "0초"},
                                         {59.9, "59초"},
                                         {60, "1분 0초"},
                                         {3599, "59분 59초"},
                                         {3600, "1시간 0분"},
                                         {3725, "1시간 2분"}}) {
    EXPECT_EQ(elapsed(c.seconds), c.text) << c.seconds;
  }
  // A text with no non-blank line comes back unchanged.
  EXPECT_EQ(firstLine("\n\n", 10), "\n\n");
}

}  // namespace
}  // namespace quv::subagent_text
