#include "core/status/goal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/goals/goal_events.h"
#include "engine/goals/goal_prompts.h"

namespace quv::goal_text {
namespace {

SessionEvent goalEvent(JSONObject payload) {
  SessionEvent event;
  event.type = SessionEvent::Kind::goal;
  event.payload = JSONValue(std::move(payload));
  return event;
}

TEST(GoalText, LinesOfEveryAction) {
  struct Case {
    JSONObject payload;
    std::optional<Line> line;
  };
  const std::string longReason = std::string(120, 'r') + "\n\n" + std::string(200, 'r');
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
    SCOPED_TRACE(JSONValue(c.payload).jsonString());
    const auto line = goal_text::line(goalEvent(c.payload));
    EXPECT_EQ(line, c.line);
  }
}

TEST(GoalText, OnlyGoalEventsWithAPayloadHaveLines) {
  SessionEvent event = goalEvent({{"action", "resume"}});
  event.payload.reset();
  EXPECT_EQ(line(event), std::nullopt);
  event = goalEvent({{"action", "resume"}});
  event.type = SessionEvent::Kind::user;
  EXPECT_EQ(line(event), std::nullopt);
}

TEST(GoalText, LinesOfTheGoalEnginesOwnPayloads) {
  goals::GoalRecord record = goals::GoalRecord::make("g1", "make the tests pass", WallTime{});
  record.cause = goals::GoalCause::verifierFailed;
  record.lastReason = "the verifier timed out";
  EXPECT_EQ(line(goalEvent(goals::recordPayload(goals::action::set, record, record.objective, ""))),
            (Line{"목표를 정했습니다: make the tests pass"}));
  EXPECT_EQ(line(goalEvent(goals::recordPayload(goals::action::pause, record, std::nullopt, ""))),
            (Line{"목표를 멈췄습니다: 검증하지 못함 (the verifier timed out)", true}));
  EXPECT_EQ(line(goalEvent(goals::verdictPayload(record, goals::GoalVerdict{"not_met", "two tests fail"}))),
            (Line{"검증: 아직 아님 — two tests fail"}));
  EXPECT_EQ(line(goalEvent(goals::recordPayload(goals::action::blocked, record, std::nullopt, "access"))),
            (Line{"목표가 막혔습니다 (access)", true}));
}

TEST(GoalText, PromptsOfGoalTurns) {
  goals::GoalRecord record = goals::GoalRecord::make("g1", "ship", WallTime{});
  EXPECT_EQ(prompt(goals::initialPrompt(record)), "목표 자율 실행을 시작합니다");
  EXPECT_EQ(prompt(goals::windDownPrompt(record)), "예산을 다 써서 인계 요약을 요청합니다");
  EXPECT_EQ(prompt(goals::continuationPrompt(record, "")), "목표를 아직 이루지 못해 자율로 계속합니다");
  const std::string feedback = std::string(150, 'f') + "한글" + std::string(100, 'g');
  const auto cont = prompt(goals::continuationPrompt(record, feedback));
  ASSERT_TRUE(cont);
  EXPECT_EQ(*cont,
            "목표를 아직 이루지 못해 자율로 계속합니다 — " + std::string(150, 'f') + "한글" + std::string(48, 'g'));
  EXPECT_EQ(prompt("fix the bug"), std::nullopt);
}

TEST(GoalText, LabelsAndReasons) {
  EXPECT_EQ(status(goals::GoalStatus::active), "진행 중");
  EXPECT_EQ(status(goals::GoalStatus::blocked), "막힘");
  EXPECT_EQ(cause("active_time_budget"), "시간 예산을 다 씀");
  EXPECT_EQ(cause("replace"), "설정");
  EXPECT_EQ(cause(""), "");
  EXPECT_EQ(cause("new_cause"), "new_cause");
  for (goals::GoalCause c : {goals::GoalCause::set, goals::GoalCause::turnBudget, goals::GoalCause::activeTime,
                             goals::GoalCause::checkpointStalled, goals::GoalCause::awaitingUser}) {
    EXPECT_NE(cause(goals::causeText(c)), goals::causeText(c)) << goals::causeText(c);
  }
  EXPECT_EQ(verdictReason("\n a \u3000 b\r\nc "), "a b c");
  EXPECT_EQ(verdictReason(""), "");
  EXPECT_EQ(verdictReason(std::string(160, 'x')), std::string(160, 'x'));
  EXPECT_EQ(verdictReason(std::string(161, 'x')), std::string(160, 'x') + "…");
}

}  // namespace
}  // namespace quv::goal_text
