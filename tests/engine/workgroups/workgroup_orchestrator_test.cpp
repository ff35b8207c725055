// The orchestrator loop's interval argument, its notices, the member list and short round prompt, and the rhythm
// of full and short rounds.
#include "engine/workgroups/workgroup_orchestrator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/base/text.h"

namespace quv {
namespace {

namespace wo = workgroup_orchestrator;
using workgroup_back::Member;

TEST(WorkgroupOrchestrator, ReadsTheLoopInterval) {
  struct Case {
    const char* args;
    std::optional<std::string> spec;
  };
  for (const Case& c : std::vector<Case>{
           {"", "/workgroup tick"},
           {" \t\u3000 ", "/workgroup tick"},
           {" 30m\t", "30m /workgroup tick"},
           {"30 m", "30m /workgroup tick"},
           {"2시간", "2시간 /workgroup tick"},
           {"2 시간", "2시간 /workgroup tick"},
           {"3일", "3일 /workgroup tick"},
           {"45s", "45s /workgroup tick"},
           {"0m", "0m /workgroup tick"},
           {"30M", std::nullopt},
           {"0.5h", std::nullopt},
           {"30 min", std::nullopt},
           {"30mins", std::nullopt},
           {"매 2시간", std::nullopt},
           {"\u0665m", std::nullopt},  // an Arabic-Indic five
           {"\n30m", std::nullopt},    // line breaks are not trimmed
       }) {
    EXPECT_EQ(wo::loopSpec(c.args), c.spec) << c.args;
  }
  EXPECT_EQ(wo::loopUsage(), "워크그룹: 사용법 /workgroup loop [간격] (예: 10m, 기본 10분)");
  EXPECT_EQ(wo::alreadyRuns(3, 600), "워크그룹: 오케스트레이터 루프가 이미 돕니다 (loop #3, 10m마다) \u00b7 /loop stop 3로 끝냅니다");
  EXPECT_EQ(wo::alreadyRuns(12, 7200), "워크그룹: 오케스트레이터 루프가 이미 돕니다 (loop #12, 2h마다) \u00b7 /loop stop 12로 끝냅니다");
}

TEST(WorkgroupOrchestrator, ListsRunningThenStoppedMembers) {
  const Member dev{"dev", "/w/dev", "wg-dev", "m1"};
  const Member qa{"qa", "/w/qa", "wg-qa", "m2"};
  const Member qaAgain{"qa", "/w/qa2", "wg-qa", "m3"};
  EXPECT_EQ(wo::memberList({dev}, {dev, qa, qaAgain}),
            "- dev (wg-dev) \u00b7 폴더 /w/dev \u00b7 실행 중\n"
            "- qa (wg-qa) \u00b7 폴더 /w/qa \u00b7 돌지 않음(/workgroup start로 다시 뜸)\n"
            "- qa (wg-qa) \u00b7 폴더 /w/qa2 \u00b7 돌지 않음(/workgroup start로 다시 뜸)");
  const std::string none = "- (이 세션이 띄운 백그라운드 담당 없음 \u2014 /workgroup으로 그룹 구성원을 확인한다)";
  EXPECT_EQ(wo::memberList({}, {}), none);

  EXPECT_EQ(wo::shortText({}, {}),
            "**워크그룹 오케스트레이터 회차** (quv 내장 지시문 · 짧은 판) \u2014 규칙은 이 세션 앞쪽의 같은 제목 전문을 "
            "따른다.\n\n담당:\n" + none + "\n\n"
            "1) 상황부터 고른다(여럿이면 모두, 이 순서로): 사용자 말 · 조율 요청/블로커 · 담당 보고 · 외부 요청 · 기한 "
            "도래(대기 목록) · 정체(진행 중인데 3회차·최소 30분 동안 보고도 산출물 움직임도 없음) · 없음.\n"
            "2) \"없음\"이면 원장을 다시 읽지 않는다. dev_take(limit 5)만 한 번 보고, 0건이면 \"변경 없음 · 다음 확인 "
            "<가장 이른 기한>\" 한 줄과 회차 상태 줄로 끝낸다.\n"
            "3) 그 밖이면 해당 상황 규칙(전문 1번)만 한다. 원장은 바뀐 행만 고치고 리비전을 올린다. 재촉하지 않는다(전달 "
            "안 됨이면 그 지시를 한 번 다시 보냄 · 안 읽힘이면 다시 보내지 않고 상태를 보고 기다림), 분배 회차가 아니면 "
            "WorkgroupSend 3건 이하. 밖 대화는 스레드·회신 기한(전문 6번).\n"
            "4) 같은 행동을 했는데 결과가 지난 회차와 같으면 되풀이다. 다음 회차에는 정체 처리로 바꾼다.\n"
            "5) 마지막 줄: `회차 상태: 원장 r<n> · 대기 <k>(가장 이른 기한 <시각> <항목>) · 정체 <담당(F, 회차 수) 또는 "
            "없음> · 연속 변경 없음 <m>`");
}

TEST(WorkgroupOrchestrator, OneFullRoundInSix) {
  wo::TickCounter counter;
  std::string rounds;
  for (int round = 1; round <= 13; ++round) {
    const bool full = counter.nextIsFull();
    rounds += full ? 'F' : 's';
    counter.sent(full);
  }
  EXPECT_EQ(rounds, "FsssssFsssssF");

  wo::TickCounter failedFirst;
  EXPECT_TRUE(failedFirst.nextIsFull());  // the first round could not be sent: nothing recorded
  EXPECT_TRUE(failedFirst.nextIsFull());
  failedFirst.sent(true);
  EXPECT_FALSE(failedFirst.nextIsFull());
}

TEST(WorkgroupOrchestrator, TheFullPromptKeepsItsFixedParts) {
  const std::string_view prompt = wo::prompt();
  EXPECT_TRUE(prompt.starts_with(
      "**워크그룹 오케스트레이터 회차** (quv 내장 지시문 · 사용자가 /workgroup loop로 맡긴 정기 작업)\n\n"));
  const auto first = prompt.find("{{members}}");
  ASSERT_NE(first, std::string_view::npos);
  EXPECT_EQ(prompt.find("{{members}}", first + 1), std::string_view::npos);
  EXPECT_NE(prompt.find("\n담당:\n{{members}}\n\n"), std::string_view::npos);
  // The full length: 76 lines of about 8,900 characters.
  EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n') + 1, 76);
  EXPECT_GT(text::graphemeCount(prompt), 8500u);
  EXPECT_LT(text::graphemeCount(prompt), 9300u);

  const char* headings[] = {"0. **원장과 기준**", "1. **회차 — 상황을 보고 판단한다**", "2. **요구에서 완료까지**",
                            "3. **분배 문구**", "4. **담당과 지내는 법**", "5. **외부 요청 순위**",
                            "6. **다른 프로젝트**", "7. **완료 판단**", "8. **질문은 최소로**", "9. **안전**",
                            "10. **짧게**", "11. **보고**"};
  std::size_t at = 0;
  for (const char* heading : headings) {
    const auto found = prompt.find("\n" + std::string(heading), at);
    ASSERT_NE(found, std::string_view::npos) << heading;
    at = found + 1;
  }
  for (const char* fixed :
       {"**일하는 방식 — 애자일**", "**재촉하지 않는다. 대신 증거로 본다.**", "\"변경 없음 · 다음 확인 <가장 이른 기한>\"",
        "\"변경 없음 · 다음 확인 <기한>\"",
        "`회차 상태: 원장 r<n> · 대기 <k>(가장 이른 기한 <시각> <항목>) · 정체 <담당(F, 회차 수) 또는 없음> · 연속 변경 "
        "없음 <m>`",
        "dev_take(limit 5)", "bug_take", "\"forbidden\"", "WorkgroupSend 3건 이하", "dispatch_send", "시간당 100건",
        "dev_mine", "dev_cancel", "dev_done", "dev_release", "dev_forward", "bug_close", "posted_by_project",
        "`[F-5 ← R-2]`", "`BRIEF.md`", "\"독립 검증 없음\"", "\"quv 내장 오케스트레이터 지시문\""}) {
    EXPECT_NE(prompt.find(fixed), std::string_view::npos) << fixed;
  }

  const std::string full = wo::text({{"dev", "/w/dev", "wg-dev", ""}}, {});
  EXPECT_EQ(full.find("{{members}}"), std::string::npos);
  EXPECT_NE(full.find("\n담당:\n- dev (wg-dev) \u00b7 폴더 /w/dev \u00b7 실행 중\n\n0. "), std::string::npos);
}

}  // namespace
}  // namespace quv
