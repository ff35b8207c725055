// The mode recommendation sheet's texts.
#pragma once

#include <string_view>

namespace quv::app::mode_recommendation_texts {

inline constexpr std::string_view symbol = "wand.and.stars";
inline constexpr std::string_view title = "권한 모드 추천";
inline constexpr std::string_view suggested = "추천";
inline constexpr std::string_view reason = "이유";
// Stands in the reason row when the suggestion carries no reason.
inline constexpr std::string_view noReason = "—";
inline constexpr std::string_view now = "지금";
// The adjacent literals join into one string, so the space before a closing quote is what
// separates the words across the break.
inline constexpr std::string_view caption =
    "분류 모델의 판단입니다. 적용하면 이 세션의 모드만 바뀌고 설정에는 남지 않습니다. yolo mode는 추천하지 "
    "않습니다.";
inline constexpr std::string_view close = "닫기";
inline constexpr std::string_view apply = "이 세션에 적용";

}  // namespace quv::app::mode_recommendation_texts
