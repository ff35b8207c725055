// The layered settings page's own texts.
#pragma once

#include <string_view>

namespace quv::app::layered_settings_texts {

inline constexpr std::string_view settingsHeader = "설정";
inline constexpr std::string_view noSessionFooter = "세션을 고르면 그 폴더의 프로젝트 설정(.quv/)도 함께 봅니다.";
// refresh() joins lead, path and tail without adding spaces, so the space ending the lead and the
// one opening the tail must stay: "기준 폴더: /srv/app (선택한 세션)…".
inline constexpr std::string_view folderFooterLead = "기준 폴더: ";
inline constexpr std::string_view folderFooterTail = " (선택한 세션). 프로젝트 설정은 이 폴더의 .quv/에서 읽습니다.";
inline constexpr std::string_view problemsHeader = "설정 파일 문제";
inline constexpr std::string_view filesHeader = "설정 파일";
inline constexpr std::string_view userFile = "사용자";
inline constexpr std::string_view projectFile = "프로젝트 (공유)";
inline constexpr std::string_view localFile = "프로젝트 로컬";
inline constexpr std::string_view managedFile = "관리자";
// The status texts pair with the button texts below: a file that is present offers open, a missing
// one create, both picked from the same flag.
inline constexpr std::string_view present = "있음";
inline constexpr std::string_view missing = "없음";
inline constexpr std::string_view open = "열기";
inline constexpr std::string_view create = "만들기";

}  // namespace quv::app::layered_settings_texts
