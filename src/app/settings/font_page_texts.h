// The fonts page's texts.
#pragma once

#include <string_view>

namespace quv::app::font_page_texts {

inline constexpr std::string_view chatTitle = "채팅";
inline constexpr std::string_view terminalTitle = "터미널";
inline constexpr std::string_view chatSystem = "시스템 기본";
inline constexpr std::string_view terminalSystem = "시스템 고정폭";
inline constexpr std::string_view chatNote = "대화와 입력 칸에 씁니다. 도구 카드와 작은 글씨는 크기만 시스템을 따릅니다.";
inline constexpr std::string_view terminalNote = "셸 탭과 에이전트 탭에 씁니다. 고정폭 글꼴만 고를 수 있습니다.";
inline constexpr std::string_view chatSample = "quv가 폴더에서 파일을 읽고 고칩니다.\nThe quick brown fox — 0123456789";
inline constexpr std::string_view terminalSample = "$ ls -la ~/code   # 0O 1lI\nquv-mac  README.md  한글";
inline constexpr std::string_view family = "글꼴";
inline constexpr std::string_view size = "크기";
inline constexpr std::string_view missing = " (없음)";  // after a saved family that is not installed
inline constexpr std::string_view points = "pt";      // after the size, as in "13pt"
inline constexpr std::string_view reset = "기본값으로";

}  // namespace quv::app::font_page_texts
