/*
 * Pins the Korean texts that goals are shown with: a line for a goal event or a goal turn's
 * prompt, labels, durations, the short badge and the rows of the status sheet. Event payloads come
 * both from handwritten JSON and from the goal engine's own builders, so a key that changes on one
 * side shows up here. Elapsed time, badge and rows take a snapshot, the current time and the start
 * of the running turn as arguments, which keeps the results independent of any clock.
 */
#include "core/status/goal_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/goals/goal_events.h"
#include "engine/goals/goal_prompts.h"

namespace quv::goal_text {
namespace {

// Builds an event that gets a line if its action is known. Tests then spoil one property at a
// time, so a missing line has a single cause.
SessionEvent goalEvent(JSONObject payload) {
  SessionEvent event;
  event.type = SessionEvent::Kind::goal;
  event.payload = JSONValue(std::move(payload));
  return event;
}

TEST(GoalText, LinesOfEveryAction) {
  struct Case {
    JSONObject payload;
    // Empty for a payload whose action is unknown or missing: such an event gets no line at all,
    // not an empty one.
    std::optional<Line> line;
  };
  // Whitespace is joined before the text is cut at 160 characters: 120 r, one space and 39 r make
  // 160, and the ellipsis comes on top. Cutting first would count both line breaks and keep just
  // 38 of the later r.
  const std::string longReason = std::string(120, 'r') + "\n\n" + std::string(200, 'r');
  // Values of the wrong type read as empty: the objective 5 leaves the text ending after its
  // colon, and claims "x" count as 0. An unknown cause is shown as it stands. The last reason of a
  // pause is cut at 200 characters without an ellipsis, unlike the reason of a verdict. The flag
  // in Line is set for impossible, blocked, stop, wind-down and the pauses here, except the one
  // that waits for the user's answer.
  const std::vector<Case> cases = {
      {{{"action", "set"}, {"objective", "ship it"}}, Line{"목표를 정했습니다: ship it"}},
      {{{"action", "approve"}}, Line{"제안된 목표를 승인했습니다"}},
      {{{"action", "reject"}}, Line{"제안된 목표를 거절했습니다"}},
      {{{"action", "proposal"}, {"objective", 5}}, Line{"모델이 목표를 제안했습니다: "}},
      {{{"action", "verdict"}, {"decision", "met"}, {"reason", "  all\n tests\tpass "}},
       Line{"검증: 달성 — all tests pass"}},
      {{{"action", "verdict"}, {"decision", "not_met"}}, Line{"검증: 아직 아님"}},
      {{{"action", "verdict"}, {"decision", "impossible"}}, Line{"검증: 이룰 수 없음", true}},
      {{{"action", "verdict"}, {"decision", "waiting"}, {"reason", " "}}, Line{"검증: 사용자 답 대기"}},
      {{{"action", "verdict"}, {"decision", "not_met"}, {"reason", longReason}},
       Line{"검증: 아직 아님 — " + std::string(120, 'r') + " " + std::string(39, 'r') + "…"}},
      {{{"action", "complete"}}, Line{"목표를 달성했습니다 (검증됨)"}},
      {{{"action", "impossible"}}, Line{"목표를 이룰 수 없어 끝냈습니다", true}},
      {{{"action", "pause"}, {"cause", "awaiting_user"}},
       Line{"목표를 멈췄습니다: 사용자 답 대기 — 답을 보내면 다시 이어 갑니다"}},
      {{{"action", "pause"}, {"cause", "turn_budget"}}, Line{"목표를 멈췄습니다: 턴 예산을 다 씀", true}},
      {{{"action", "pause"}, {"cause", "verifier_failed"}, {"last_reason", std::string(250, 'x')}},
       Line{"목표를 멈췄습니다: 검증하지 못함 (" + std::string(200, 'x') + ")", true}},
      {{{"action", "resume"}}, Line{"목표를 다시 시작했습니다"}},
      {{{"action", "clear"}}, Line{"목표를 지웠습니다"}},
      {{{"action", "wind_down"}, {"cause", "token_budget"}},
       Line{"예산을 다 써서 인계 요약을 한 번 받습니다: 토큰 예산을 다 씀", true}},
      {{{"action", "stop"}, {"cause", "something_new"}}, Line{"목표를 멈췄습니다: something_new", true}},
      {{{"action", "terminal_proposal"}, {"status", "complete"}},
       Line{"모델이 목표 완료를 제안했습니다. 검증기가 판단합니다"}},
      {{{"action", "terminal_proposal"}}, Line{"모델이 목표 막힘를 제안했습니다. 검증기가 판단합니다"}},
      {{{"action", "blocked"}, {"blocker_kind", "credentials"}}, Line{"목표가 막혔습니다 (credentials)", true}},
      {{{"action", "checkpoint"}, {"claims", JSONArray{1, 2, 3}}}, Line{"목표 증거를 요약했습니다 (3개)"}},
      {{{"action", "checkpoint"}, {"claims", "x"}}, Line{"목표 증거를 요약했습니다 (0개)"}},
      {{{"action", "dance"}}, std::nullopt},
      {{{"objective", "x"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The rows have no names, so the payload itself tells which one failed.
    SCOPED_TRACE(JSONValue(c.payload).jsonString());
    // The namespace is needed: the variable being declared already hides the function of the same
    // name within its own initializer.
    const auto line = goal_text::line(goalEvent(c.payload));
    EXPECT_EQ(line, c.line);
  }
}

TEST(GoalText, OnlyGoalEventsWithAPayloadHaveLines) {
  SessionEvent event = goalEvent({{"action", "resume"}});
  // The payload had a known action, so its absence alone must give no line, without a failure on
  // the empty optional.
  event.payload.reset();
  EXPECT_EQ(line(event), std::nullopt);
  event = goalEvent({{"action", "resume"}});
  event.type = SessionEvent::Kind::user;
  EXPECT_EQ(line(event), std::nullopt);
}

TEST(GoalText, LinesOfTheGoalEnginesOwnPayloads) {
  // One record serves all four payloads. Its cause and last reason stay set throughout, so the
  // line for "set" also shows that they are left out where they don't belong.
  goals::GoalRecord record = goals::GoalRecord::make("g1", "make the tests pass", WallTime{});
  record.cause = goals::GoalCause::verifierFailed;
  record.lastReason = "the verifier timed out";
  EXPECT_EQ(line(goalEvent(goals::recordPayload(goals::action::set, record, record.objective, ""))),
            (Line{"목표를 정했습니다: make the tests pass"}));
  EXPECT_EQ(line(goalEvent(goals::recordPayload(goals::action::pause, record, std::nullopt, ""))),
            (Line{"목표를 멈췄습니다: 검증하지 못함 (the verifier timed out)", true}));
  EXPECT_EQ(line(goalEvent(goals::verdictPayload(record, goals::GoalVerdict{"not_met", "two tests fail"}))),
            (Line{"검증: 아직 아님 — two tests fail"}));
  // The last argument reaches the line as the blocker kind in parentheses; the calls above pass it
  // empty.
  EXPECT_EQ(line(goalEvent(goals::recordPayload(goals::action::blocked, record, std::nullopt, "access"))),
            (Line{"목표가 막혔습니다 (access)", true}));
}

TEST(GoalText, PromptsOfGoalTurns) {
  goals::GoalRecord record = goals::GoalRecord::make("g1", "ship", WallTime{});
  EXPECT_EQ(prompt(goals::initialPrompt(record)), "목표 자율 실행을 시작합니다");
  EXPECT_EQ(prompt(goals::windDownPrompt(record)), "예산을 다 써서 인계 요약을 요청합니다");
  // Without feedback the dash goes too, so the line doesn't end in a bare separator.
  EXPECT_EQ(prompt(goals::continuationPrompt(record, "")), "목표를 아직 이루지 못해 자율로 계속합니다");
  // The cut falls at 200 characters, not bytes: 150 f, 2 Hangul syllables and 48 g. In UTF-8 each
  // syllable takes three bytes, so a limit in bytes would leave 44 g, and could split a syllable
  // in other texts.
  const std::string feedback = std::string(150, 'f') + "한글" + std::string(100, 'g');
  const auto cont = prompt(goals::continuationPrompt(record, feedback));
  ASSERT_TRUE(cont);
  EXPECT_EQ(*cont,
            "목표를 아직 이루지 못해 자율로 계속합니다 — " + std::string(150, 'f') + "한글" + std::string(48, 'g'));
  // Text that doesn't come from a goal prompt gives nothing, which tells an ordinary prompt from a
  // goal turn.
  EXPECT_EQ(prompt("fix the bug"), std::nullopt);
}

TEST(GoalText, LabelsAndReasons) {
  EXPECT_EQ(status(goals::GoalStatus::active), "진행 중");
  EXPECT_EQ(status(goals::GoalStatus::blocked), "막힘");
  EXPECT_EQ(cause("active_time_budget"), "시간 예산을 다 씀");
  EXPECT_EQ(cause("replace"), "설정");
  EXPECT_EQ(cause(""), "");
  EXPECT_EQ(cause("new_cause"), "new_cause");
  // An unknown cause comes back unchanged, so a cause of the engine that has no label would equal
  // its own text. That makes inequality enough to show that a label exists.
  for (goals::GoalCause c : {goals::GoalCause::set, goals::GoalCause::turnBudget, goals::GoalCause::activeTime,
                             goals::GoalCause::checkpointStalled, goals::GoalCause::awaitingUser}) {
    EXPECT_NE(cause(goals::causeText(c)), goals::causeText(c)) << goals::causeText(c);
  }
  // U+3000 is the ideographic space, three bytes in UTF-8. It must join with the plain spaces
  // around it, which a test for ASCII whitespace alone would miss.
  EXPECT_EQ(verdictReason("\n a \u3000 b\r\nc "), "a b c");
  EXPECT_EQ(verdictReason(""), "");
  EXPECT_EQ(verdictReason(std::string(160, 'x')), std::string(160, 'x'));
  // The ellipsis isn't counted in the limit: 161 characters become 160 and the ellipsis, while
  // exactly 160 stay whole.
  EXPECT_EQ(verdictReason(std::string(161, 'x')), std::string(160, 'x') + "…");
}

TEST(GoalText, Durations) {
  // Both forms drop fractions, so 59.9 is 59s and doesn't reach a minute. The short form leaves
  // out seconds from one minute on and pads minutes after an hour; the other keeps all smaller
  // units unpadded, so 3900 gives "1h05m" and "1h5m0s". Hours don't turn into days: 360,061
  // seconds are 100 hours, 1 minute and 1 second. Negative and NaN input reads as zero.
  struct Case {
    double seconds;
    std::string shortText;
    std::string goText;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {0, "0s", "0s"},
      {59, "59s", "59s"},
      {59.9, "59s", "59s"},
      {60, "1m", "1m0s"},
      {303, "5m", "5m3s"},
      {3599, "59m", "59m59s"},
      {3600, "1h00m", "1h0m0s"},
      {3900, "1h05m", "1h5m0s"},
      {3903, "1h05m", "1h5m3s"},
      {36'000 * 10 + 61, "100h01m", "100h1m1s"},
      {-5, "0s", "0s"},
      {nan, "0s", "0s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(shortDuration(c.seconds), c.shortText);
    EXPECT_EQ(goDuration(c.seconds), c.goText);
  }
  // The first argument is in seconds, the budget in milliseconds. A budget of 0 means no limit,
  // but 999 is still a limit and shows as "0s"; 3,600,999 loses its last 999 milliseconds and
  // shows as one hour.
  EXPECT_EQ(activeValue(3 * 3600 + 4 * 60, 0), "3h4m0s (상한 없음)");
  EXPECT_EQ(activeValue(300.7, 3'600'999), "5m0s / 1h0m0s");
  EXPECT_EQ(activeValue(-1, 999), "0s / 0s");
}

constexpr WallTime kTurnStart{std::chrono::seconds{1'900'000'000}};

// The goal has stored active time but no open active stretch. Tests that want time to run on must
// set `activeSince` and pass a turn start.
goals::GoalSnapshot activeGoal(std::int64_t activeMS) {
  goals::GoalSnapshot snapshot;
  snapshot.record = goals::GoalRecord::make("g1", "ship the release", WallTime{});
  snapshot.record->activeTimeMS = activeMS;
  return snapshot;
}

// Elapsed time is the stored 10 seconds plus the open stretch, which begins at the later of
// `activeSince` and the turn start. With `activeSince` at +20 and now at +60 it adds 40; with
// `activeSince` at -100 the turn start limits it to 60. It adds nothing without a running turn,
// for a paused goal, or when now lies before the start, where a plain difference would be
// negative.
TEST(GoalText, ElapsedCountsOnlyActiveTimeWithinTheRunningTurn) {
  using std::chrono::seconds;
  struct Case {
    const char* name;
    goals::GoalStatus status;
    std::optional<WallTime> activeSince;
    std::optional<WallTime> runStart;
    WallTime now;
    double elapsed;
  };
  const std::vector<Case> cases = {
      {"active since after the turn start", goals::GoalStatus::active, kTurnStart + seconds(20), kTurnStart,
       kTurnStart + seconds(60), 10 + 40},
      {"active since before the turn start", goals::GoalStatus::active, kTurnStart - seconds(100), kTurnStart,
       kTurnStart + seconds(60), 10 + 60},
      {"no active since", goals::GoalStatus::active, std::nullopt, kTurnStart, kTurnStart + seconds(60), 10 + 60},
      {"no running turn", goals::GoalStatus::active, kTurnStart, std::nullopt, kTurnStart + seconds(60), 10},
      {"now before the start", goals::GoalStatus::active, kTurnStart + seconds(90), kTurnStart,
       kTurnStart + seconds(60), 10},
      {"paused", goals::GoalStatus::paused, kTurnStart, kTurnStart, kTurnStart + seconds(60), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    goals::GoalSnapshot snapshot = activeGoal(10'000);
    snapshot.record->status = c.status;
    snapshot.activeSince = c.activeSince;
    EXPECT_DOUBLE_EQ(elapsed(&snapshot, c.now, c.runStart), c.elapsed);
  }
  EXPECT_EQ(elapsed(nullptr, kTurnStart, kTurnStart), 0);
  // A snapshot without a record counts like no snapshot. The temporary owner lives until the whole
  // expression ends, so the raw pointer stays valid during the call.
  EXPECT_EQ(elapsed(std::make_unique<goals::GoalSnapshot>().get(), kTurnStart, kTurnStart), 0);
}

TEST(GoalText, Chips) {
  goals::GoalSnapshot waiting = activeGoal(0);
  waiting.record->status = goals::GoalStatus::paused;
  waiting.record->cause = goals::GoalCause::awaitingUser;
  // Copied so that the two differ in their cause alone: it decides between "waiting" and "paused",
  // as the status is the same.
  goals::GoalSnapshot paused = waiting;
  paused.record->cause = goals::GoalCause::verifierFailed;
  goals::GoalSnapshot ended = activeGoal(0);
  ended.record->status = goals::GoalStatus::complete;
  const goals::GoalSnapshot almostMinute = activeGoal(59'900);
  // 3 hours and 3 minutes are stored; the 61 seconds of the running turn carry the badge to 3h04m.
  goals::GoalSnapshot running = activeGoal(3 * 3600'000 + 3 * 60'000);
  running.activeSince = kTurnStart;

  EXPECT_EQ(badge(&waiting, kTurnStart, kTurnStart), "◎ goal waiting");
  EXPECT_EQ(badge(&paused, kTurnStart, kTurnStart), "◎ goal paused");
  EXPECT_EQ(badge(&almostMinute, kTurnStart, std::nullopt), "◎ goal 59s");
  EXPECT_EQ(badge(&running, kTurnStart + std::chrono::seconds(61), kTurnStart), "◎ goal 3h04m");
  // An ended goal gets no badge, the same as no goal, though its record is still there.
  EXPECT_EQ(badge(&ended, kTurnStart, kTurnStart), std::nullopt);
  EXPECT_EQ(badge(nullptr, kTurnStart, kTurnStart), std::nullopt);
  EXPECT_EQ(badge(std::make_unique<goals::GoalSnapshot>().get(), kTurnStart, kTurnStart), std::nullopt);
}

TEST(GoalText, StatusRow) {
  struct Case {
    goals::GoalStatus status;
    goals::GoalCause cause;
    bool windDown;
    std::string blockerKind;
    std::string value;
  };
  using S = goals::GoalStatus;
  using C = goals::GoalCause;
  // The causes set and replace add nothing to an active goal, while the other causes here appear
  // in parentheses. The blocker kind shows for a blocked goal alone: the last row passes
  // "credentials" with a paused one and it must not appear. Wind-down adds its own words after the
  // cause.
  const std::vector<Case> cases = {
      {S::active, C::set, false, "", "진행 중"},
      {S::active, C::replace, false, "", "진행 중"},
      {S::active, C::resume, false, "", "진행 중 (다시 시작)"},
      {S::active, C::tokenBudget, true, "", "진행 중 (토큰 예산을 다 씀), 인계 턴"},
      {S::paused, C::activeTime, false, "", "멈춤 (시간 예산을 다 씀)"},
      {S::blocked, C::blocked, false, "credentials", "막힘 (막힘), credentials"},
      {S::blocked, C::blocked, true, "", "막힘 (막힘), 인계 턴"},
      {S::paused, C::pause, false, "credentials", "멈춤 (사용자가 멈춤)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    goals::GoalSnapshot snapshot = activeGoal(0);
    snapshot.record->status = c.status;
    snapshot.record->cause = c.cause;
    snapshot.record->windDown = c.windDown;
    snapshot.blockerKind = c.blockerKind;
    const std::vector<Row> shown = rows(&snapshot, kTurnStart, std::nullopt);
    // Must stop the test, because front() on an empty vector is undefined.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), (Row{"상태", c.value}));
  }
}

TEST(GoalText, SheetRows) {
  goals::GoalSnapshot plain = activeGoal(3 * 3600'000 + 4 * 60'000);
  plain.record->turnCount = 3;
  plain.record->tokensUsed = 1234;
  // A pending proposal of the kind "set" must add no row for a waiting check, unlike "complete"
  // and "blocked" below. The budgets left unset read as no limit.
  plain.pending = goals::GoalProposal{.kind = "set", .objective = "another goal"};
  EXPECT_EQ(rows(&plain, kTurnStart, std::nullopt), (std::vector<Row>{
                                                        {"상태", "진행 중"},
                                                        {"목표", "ship the release"},
                                                        {"턴", "3 (상한 없음)"},
                                                        {"토큰", "1.2K (상한 없음)"},
                                                        {"활성 시간", "3h4m0s (상한 없음)"},
                                                    }));

  goals::GoalSnapshot budgeted = activeGoal(300'000);
  budgeted.activeSince = kTurnStart;
  budgeted.record->turnCount = 4;
  budgeted.record->turnBudget = 10;
  budgeted.record->tokensUsed = 1'200'000;
  budgeted.record->tokenBudget = 2'000'000;
  budgeted.record->activeTimeBudgetMS = 3'600'000;
  budgeted.record->noProgressTurns = 2;
  std::string longReason;
  // Appended as a string because the syllable takes several bytes. The limit of 300 is in
  // characters and adds no ellipsis.
  for (int i = 0; i < 400; ++i) longReason += "가";
  budgeted.record->lastReason = longReason;
  budgeted.pending = goals::GoalProposal{.kind = "complete"};
  std::string kept;
  for (int i = 0; i < 300; ++i) kept += "가";
  // The 300 seconds stored and 30 of the running turn give 5m30s. The last three rows appear
  // because turns without progress, a last reason and a pending proposal are set; the plain goal
  // above has none of them.
  EXPECT_EQ(rows(&budgeted, kTurnStart + std::chrono::seconds(30), kTurnStart),
            (std::vector<Row>{
                {"상태", "진행 중"},
                {"목표", "ship the release"},
                {"턴", "4 / 10"},
                {"토큰", "1.2M / 2M"},
                {"활성 시간", "5m30s / 1h0m0s"},
                {"도구 없는 턴", "2 / 3"},
                {"마지막 검증", kept},
                {"검증 대기", "완료 제안"},
            }));

  goals::GoalSnapshot blockedProposal = activeGoal(0);
  blockedProposal.pending = goals::GoalProposal{.kind = "blocked"};
  const std::vector<Row> shown = rows(&blockedProposal, kTurnStart, std::nullopt);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), (Row{"검증 대기", "막힘 제안"}));

  EXPECT_TRUE(rows(nullptr, kTurnStart, kTurnStart).empty());
  EXPECT_TRUE(rows(std::make_unique<goals::GoalSnapshot>().get(), kTurnStart, kTurnStart).empty());
}

}  // namespace
}  // namespace quv::goal_text
