// The general page's texts: the instruction file's and the data folder's rows, the remote-control section, and
// what a new instruction file holds.
#pragma once

#include <string_view>

namespace quv::app::general_page_texts {

inline constexpr std::string_view instructions = "모든 세션 지침 (QUV.md)";
inline constexpr std::string_view open = "열기";
inline constexpr std::string_view dataFolder = "데이터 폴더";
inline constexpr std::string_view reveal = "파일 관리자에서 보기";
inline constexpr std::string_view remoteHeader = "원격 제어";
inline constexpr std::string_view remoteSwitch = "원격 제어에 열린 세션 올리기";
// A new "QUV.md": one heading line (33 bytes).
inline constexpr std::string_view instructionsText = "# 모든 세션에 주는 지침\n";

}  // namespace quv::app::general_page_texts
