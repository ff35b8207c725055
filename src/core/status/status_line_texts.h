// The status bar's texts: the parts' fixed words and tooltips.
#pragma once

#include <string_view>

namespace quv::status_line_texts {

// The whole tooltip of a cost the provider reports. It tells the user that the figure is an
// estimate at API list prices, not the bill of a subscription.
inline constexpr std::string_view estimateHelp =
    "claude CLI가 알려 준 이 세션의 추정 비용. API 정가 기준이라 구독으로 쓰면 실제 청구액이 아닙니다";

inline constexpr std::string_view noModel = "모델 없음";
inline constexpr std::string_view modelHelp = "이 세션의 모델";
inline constexpr std::string_view yoloMark = " \u26a0";
// Followed by "on" or "off"; like yoloMark it is appended directly to the mode's name and so
// brings its own leading blank.
inline constexpr std::string_view sandboxMark = " \u00b7 sandbox ";
inline constexpr std::string_view sandboxHelp = "\n셸 명령 샌드박스: ";

inline constexpr std::string_view contextPrefix = "ctx ";
inline constexpr std::string_view compactSoon = " \u00b7 compact soon";
// This text or the next opens the context tooltip. Neither ends with a full stop, because
// contextHelpPlan starts with one.
inline constexpr std::string_view contextHelpWindow = "지금 대화의 크기(추정)와 모델의 컨텍스트 크기";
inline constexpr std::string_view contextHelpNoWindow = "지금 대화의 크기(추정). 모델의 컨텍스트 크기는 모릅니다";
inline constexpr std::string_view contextHelpPlan = ". 자동 압축: ";
// Closes both the context and the tokens tooltip, again with the full stop of the sentence before
// it.
inline constexpr std::string_view clickForMore = ". 누르면 자세히 봅니다";
inline constexpr std::string_view unknownWindowUnit = " tok";

inline constexpr std::string_view tokensHelpInput = "이 세션에서 쓴 토큰: 보낸 것(입력) ";
inline constexpr std::string_view tokensHelpOutput = ", 받은 것(출력) ";

// Three pieces around two prices: 3 and 15 give "(입력 $3.0, 출력 $15.0 / 100만 토큰)".
inline constexpr std::string_view costHelpInput = "이 세션의 예상 비용 (입력 $";
inline constexpr std::string_view costHelpOutput = ", 출력 $";
inline constexpr std::string_view costHelpEnd = " / 100만 토큰)";

// The count stands between prefix and suffix, as in "작업 2개".
inline constexpr std::string_view tasksPrefix = "작업 ";
inline constexpr std::string_view tasksSuffix = "개";
inline constexpr std::string_view tasksHelp = "이 세션에서 백그라운드로 도는 하위 에이전트 작업";

inline constexpr std::string_view personaPrefix = "persona ";
inline constexpr std::string_view personaHelp = "이 세션의 내장 페르소나(역할). /persona로 바꾸거나 끕니다";

inline constexpr std::string_view turnPrefix = "turn ";
// Chosen when maxTurns is at least 1, since only then does the part show a second number.
inline constexpr std::string_view turnHelpLimit = "이번 실행의 모델 호출 수 / 질문당 턴 상한(maxTurns)";
inline constexpr std::string_view turnHelp = "이번 실행의 모델 호출 수";

inline constexpr std::string_view runPrefix = "run ";
inline constexpr std::string_view runHelp = "이번 실행 시간";

}  // namespace quv::status_line_texts
