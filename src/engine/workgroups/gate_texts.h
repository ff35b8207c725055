// The Korean reasons the app shows when a workgroup message does not run by itself.
#pragma once

#include <string_view>

namespace quv::gate_texts {

inline constexpr std::string_view noMark = "서명된 자동 실행 표시가 없습니다";
inline constexpr std::string_view notVerified = "서명을 확인하지 못했습니다";
inline constexpr std::string_view chainLimit = "연쇄 상한(hop 20)에 닿았습니다";
inline constexpr std::string_view otherGroup = "실행 표시의 그룹이 받는 주소의 그룹과 다릅니다";
inline constexpr std::string_view notInGroup = "이 세션이 그 그룹에 없습니다";
inline constexpr std::string_view fromSelf = "보낸 세션이 이 세션 자신입니다";
inline constexpr std::string_view notAMember = "보낸 세션이 그 그룹의 멤버가 아닙니다";

}  // namespace quv::gate_texts
