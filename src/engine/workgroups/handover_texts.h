// The Korean head of the handover block an orchestrator session's first round receives.
#pragma once

#include <string_view>

namespace quv::handover_texts {

inline constexpr std::string_view head =
    "## 직전 세션 인계 (quv가 넣음)\n\n이 폴더의 오케스트레이터가 앞 세션에서 남긴 마지막 회차 보고다. 원장을 다시 찾지 "
    "말고 여기 적힌 원장·보류·블로커에서 이어 간다. 원장이 진실이고 이 보고는 길잡이다.\n";
inline constexpr std::string_view entryHead = "### ";
inline constexpr std::string_view cutMark = " \u2026";

}  // namespace quv::handover_texts
