// The workflow page's texts.
#pragma once

#include <string_view>

namespace quv::app::workflow_page_texts {

inline constexpr std::string_view note =
    "quv workflow status와 같은 내용입니다. 설치·점검·설정은 대화창의 /workflow 메뉴로 합니다.";
inline constexpr std::string_view verboseSwitch = "팩 원본·digest도 보기 (--verbose)";
// Replaces the whole report when the pack source returns null, whether or not a session is
// selected.
inline constexpr std::string_view noPack = "이 빌드에는 워크플로우 팩이 없습니다.";
inline constexpr std::string_view noSession = "세션을 고르면 그 폴더의 상태를 보입니다.";

}  // namespace quv::app::workflow_page_texts
