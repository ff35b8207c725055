// The texts of the status sheet.
#pragma once

#include <string_view>

namespace quv::app::status_sheet_texts {

// Each text is a view of a string literal, so it stays valid for the whole run and needs no owner,
// and every file that includes the header shares one object per name.
inline constexpr std::string_view title = "상태와 진단";
inline constexpr std::string_view symbol = "stethoscope";
inline constexpr std::string_view statusSection = "상태";
inline constexpr std::string_view doctorSection = "진단";
inline constexpr std::string_view memorySection = "지침과 메모리";
inline constexpr std::string_view noStatus = "세션을 고르면 세션 상태가 보입니다.";
inline constexpr std::string_view noMemory = "세션을 고르면 그 폴더의 지침 파일이 보입니다.";
inline constexpr std::string_view close = "닫기";
inline constexpr std::string_view openMemory = "메모리 폴더 열기";
inline constexpr std::string_view refresh = "다시 확인";
inline constexpr std::string_view copy = "글로 복사";
inline constexpr std::string_view copied = "복사했습니다";
// Like `symbol`, these two hold the name of an icon, not words to be read, so they are not
// translated.
inline constexpr std::string_view passedSymbol = "checkmark.circle.fill";
inline constexpr std::string_view failedSymbol = "xmark.octagon.fill";

}  // namespace quv::app::status_sheet_texts
