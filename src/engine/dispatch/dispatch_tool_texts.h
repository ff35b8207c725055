// The texts the dispatch tool client reports its errors with (Korean, shown to the user as they are).
#pragma once

#include <string_view>

namespace quv::dispatch_tool_texts {

// Follows the tool name: its answer could not be read.
inline constexpr std::string_view unreadable = "의 답을 읽지 못했습니다";
inline constexpr std::string_view noServer =
    "quv-dispatch 서버가 없습니다. 설정의 MCP 탭에서 \"dispatch\": true인 서버를 추가하고 로그인하세요";
// "너무 깁니다. 제목(첫 줄)은 " <title limit> "자, 나머지는 " <body limit> "바이트까지입니다"
inline constexpr std::string_view tooLongTitle = "너무 깁니다. 제목(첫 줄)은 ";
inline constexpr std::string_view tooLongBody = "자, 나머지는 ";
inline constexpr std::string_view tooLongEnd = "바이트까지입니다";

}  // namespace quv::dispatch_tool_texts
