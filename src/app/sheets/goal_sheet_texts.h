// The texts of the goal sheet and the persona sheet.
#pragma once

#include <string_view>

namespace quv::app::goal_sheet_texts {

inline constexpr std::string_view title = "목표(Goal)";
inline constexpr std::string_view symbol = "target";
// Adjacent literals are joined without a gap, so the space that ends the first piece separates two
// words and has to stay. The same holds for budgetNote.
inline constexpr std::string_view explanation =
    "목표를 정하면 에이전트가 스스로 이어서 실행합니다. 답을 마칠 때마다 도구 없는 별도 검증 호출이 대화 기록의 도구 "
    "결과만으로 달성 여부를 판단합니다. 예산을 다 쓰면 인계 요약을 한 번 받고 멈춥니다.";
inline constexpr std::string_view noGoal = "이 세션에는 목표가 없습니다.";
inline constexpr std::string_view pause = "멈춤";
inline constexpr std::string_view resume = "다시 시작";
inline constexpr std::string_view clear = "지우기";
// refresh() picks between this and fieldReplace, and likewise between start and replace, by
// whether the session has a goal; each pair shares one widget.
inline constexpr std::string_view fieldNew = "목표";
inline constexpr std::string_view fieldReplace = "새 목표 (지금 목표를 바꿉니다)";
inline constexpr std::string_view fieldPrompt = "예: 모든 테스트가 통과하게 고친다. ctest --output-on-failure 로 확인한다.";
// Names a setting and two configuration keys literally, so renaming any of them means changing
// this sentence as well.
inline constexpr std::string_view budgetNote =
    "검증기는 에이전트의 말이 아니라 도구 결과를 봅니다. 확인할 방법(실행할 테스트 등)을 목표에 적어 두세요. 예산은 "
    "설정의 \"목표 토큰 예산\"과 설정 파일의 goal.turnBudget·goal.activeTimeMinutes입니다.";
inline constexpr std::string_view close = "닫기";
inline constexpr std::string_view start = "목표 정하고 시작";
inline constexpr std::string_view replace = "목표 바꾸고 시작";
// Describes what refresh() and updatePrimary() enforce: during a run the primary and resume
// buttons are disabled, while pause stays usable for an active goal.
inline constexpr std::string_view runningNote =
    "실행 중에는 목표를 정하거나 다시 시작할 수 없습니다. 멈춤은 지금 실행을 멈춥니다.";

}  // namespace quv::app::goal_sheet_texts

namespace quv::app::persona_sheet_texts {

// A namespace of its own lets title, symbol and close exist here beside the goal sheet's constants
// of the same names.
inline constexpr std::string_view title = "페르소나";
inline constexpr std::string_view symbol = "person.crop.circle";
inline constexpr std::string_view categoryNote = "분야를 고른 뒤 역할을 고릅니다. 다음 메시지부터 적용됩니다.";
// Starts with a space and a dash because it continues a line begun by other text.
inline constexpr std::string_view personaNoteEnd = " — 이 세션의 역할을 고릅니다.";
inline constexpr std::string_view back = "분야로";
inline constexpr std::string_view close = "닫기";
inline constexpr std::string_view apply = "적용";
inline constexpr std::string_view open = "열기";

}  // namespace quv::app::persona_sheet_texts
