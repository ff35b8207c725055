// The texts of the context sheet and the compact sheet.
#pragma once

#include <string_view>

namespace quv::app::context_sheet_texts {

inline constexpr std::string_view contextTitle = "컨텍스트와 사용량";
// Handed to sheet_parts::title as a symbol name, so it is an identifier and must not be translated
// like its neighbours.
inline constexpr std::string_view contextSymbol = "gauge.with.dots.needle.33percent";
inline constexpr std::string_view contextSection = "컨텍스트";
inline constexpr std::string_view usageSection = "사용량";
// Takes the place of both sections when the model gives no report.
inline constexpr std::string_view noSession = "세션을 고르세요.";
inline constexpr std::string_view close = "닫기";
inline constexpr std::string_view openMemory = "메모리 폴더 열기";
inline constexpr std::string_view compactMore = "대화 압축…";

inline constexpr std::string_view compactTitle = "대화 압축";
inline constexpr std::string_view compactSymbol = "rectangle.compress.vertical";
inline constexpr std::string_view compactNote = "압축한 대화는 새 세션으로 이어 갑니다. 지금 세션은 목록에 그대로 남습니다.";
inline constexpr std::string_view directiveTitle = "요약할 때 지킬 것 (선택)";
inline constexpr std::string_view directivePlaceholder = "예: 바꾼 파일 경로는 모두 남겨";
// The 85% is written into the sentence, not filled in from a value, so it has to be kept equal to
// the limit compaction uses. The two remaining messages named in captionDirective are fixed words
// in the same way.
inline constexpr std::string_view captionEmpty =
    "비워 두면 오래된 도구 출력만 지우고, 그래도 컨텍스트의 85%를 넘으면 요약합니다.";
inline constexpr std::string_view captionDirective = "모델이 이 지시에 따라 대화를 요약합니다. 요약과 마지막 메시지 두 개만 남습니다.";
inline constexpr std::string_view compacting = "압축하는 중…";
inline constexpr std::string_view cancel = "취소";
inline constexpr std::string_view compact = "압축";

}  // namespace quv::app::context_sheet_texts
