// The composer's own texts, shown to the user as written. Key names follow the keyboard here: Ctrl+, Alt+,
// Shift+ and Tab; ↩ ↑ ↓ stay arrows.
#pragma once

#include <string_view>

namespace quv::app::composer_texts {

inline constexpr std::string_view placeholderIdle =
    "무엇을 할까요? (↩ 보내기, Shift+↩ 줄바꿈, / 명령, @ 파일, ! 셸 명령, ↑ 이전 입력, Ctrl+R 찾기)";
inline constexpr std::string_view placeholderRunning = "실행 중입니다. ↩로 보내면 다음 모델 호출 전에 들어갑니다";
inline constexpr std::string_view placeholderSignIn = "로그인이 필요합니다";
inline constexpr std::string_view placeholderNoModels = "쓸 수 있는 모델이 없습니다";
// After a suggestion: two spaces, then "(Tab)".
inline constexpr std::string_view suggestionTail = "  (Tab)";

inline constexpr std::string_view atFileLater =
    "@ 파일은 실행이 끝난 뒤 보낼 때 붙습니다. 실행이 끝나면 다시 ↩를 누르세요.";

inline constexpr std::string_view compacting = "대화를 압축하는 중…";
inline constexpr std::string_view attachTip = "파일 첨부: 이미지는 이미지로, 그 밖은 @경로로 (붙여넣기·끌어 놓기도 됩니다)";
inline constexpr std::string_view attachName = "파일 첨부";
inline constexpr std::string_view pickerMessage =
    "메시지에 붙일 파일을 고르세요. 이미지는 이미지로, 그 밖의 파일은 @경로로 붙습니다 (작업 폴더 안만).";
inline constexpr std::string_view removeImageTip = "이 이미지 빼기";
inline constexpr std::string_view stop = "중지";
inline constexpr std::string_view send = "보내기";
inline constexpr std::string_view sendTip = "보내기 (↩)";

// The menus, the history search bar and the queued list.
inline constexpr std::string_view slashHint =
    "↑↓ 고르기 · Tab 넣기 · ↩ 실행 · esc 닫기 · Alt+↩ 명령으로 보지 않고 그대로 보내기";
inline constexpr std::string_view atLoading = "@ 파일 목록을 만드는 중…";
inline constexpr std::string_view atNone = "@ 맞는 파일이 없습니다 · Esc로 닫기";
inline constexpr std::string_view atHint = "↑↓ 고르기 · Tab/↩ 넣기 · esc 닫기";
inline constexpr std::string_view searchPrompt = "이전 입력 찾기";
inline constexpr std::string_view searchOlder = "더 이전";
inline constexpr std::string_view searchOlderTip = "더 이전 것 찾기 (Ctrl+R)";
inline constexpr std::string_view sendNow = "바로 보내기";
inline constexpr std::string_view sendNowTip = "대기 중인 메시지와 입력 중인 글을 합쳐 지금 보냅니다 (Ctrl+↩)";

// The message key of the offline note; the note is its text, " (", the count and ")".
inline constexpr std::string_view heldKey = "desktop.mac.send.queued";

}  // namespace quv::app::composer_texts
