// The Korean texts of the orchestrator loop: its notices and the short round prompt.
#pragma once

#include <string>
#include <string_view>

namespace quv::orchestrator_texts {

inline constexpr std::string_view loopUsage = "워크그룹: 사용법 /workgroup loop [간격] (예: 10m, 기본 10분)";
// 워크그룹: 오케스트레이터 루프가 이미 돕니다 (loop #<id>, <every>마다) · /loop stop <id>로 끝냅니다
std::string alreadyRuns(std::string_view id, std::string_view every);
// - <role> (<name>) · 폴더 <dir> · 실행 중 / 돌지 않음(…)
std::string running(std::string_view role, std::string_view name, std::string_view dir);
std::string stopped(std::string_view role, std::string_view name, std::string_view dir);
inline constexpr std::string_view noMembers = "- (이 세션이 띄운 백그라운드 담당 없음 \u2014 /workgroup으로 그룹 구성원을 확인한다)";

inline constexpr std::string_view shortHead =
    "**워크그룹 오케스트레이터 회차** (quv 내장 지시문 · 짧은 판) \u2014 규칙은 이 세션 앞쪽의 같은 제목 전문을 따른다.\n\n"
    "담당:\n";
inline constexpr std::string_view shortSteps =
    "1) 상황부터 고른다(여럿이면 모두, 이 순서로): 사용자 말 · 조율 요청/블로커 · 담당 보고 · 외부 요청 · 기한 도래(대기 "
    "목록) · 정체(진행 중인데 3회차·최소 30분 동안 보고도 산출물 움직임도 없음) · 없음.\n"
    "2) \"없음\"이면 원장을 다시 읽지 않는다. dev_take(limit 5)만 한 번 보고, 0건이면 \"변경 없음 · 다음 확인 <가장 이른 "
    "기한>\" 한 줄과 회차 상태 줄로 끝낸다.\n"
    "3) 그 밖이면 해당 상황 규칙(전문 1번)만 한다. 원장은 바뀐 행만 고치고 리비전을 올린다. 재촉하지 않는다(전달 안 됨이면 "
    "그 지시를 한 번 다시 보냄 · 안 읽힘이면 다시 보내지 않고 상태를 보고 기다림), 분배 회차가 아니면 WorkgroupSend 3건 "
    "이하. 밖 대화는 스레드·회신 기한(전문 6번).\n"
    "4) 같은 행동을 했는데 결과가 지난 회차와 같으면 되풀이다. 다음 회차에는 정체 처리로 바꾼다.\n"
    "5) 마지막 줄: `회차 상태: 원장 r<n> · 대기 <k>(가장 이른 기한 <시각> <항목>) · 정체 <담당(F, 회차 수) 또는 없음> · "
    "연속 변경 없음 <m>`";

}  // namespace quv::orchestrator_texts
