// The replies the slash executor gives while carrying an action out (the refusals of the command table and
// the core's replies live with the slash commands).
#pragma once

#include <string_view>

namespace quv::app::slash_executor_texts {

inline constexpr std::string_view cannotCompact = "지금은 대화를 압축할 수 없습니다. 로그인과 쓸 수 있는 모델이 필요합니다.";
inline constexpr std::string_view goalPaused = "목표를 멈췄습니다 (/goal resume으로 다시 시작)";
inline constexpr std::string_view goalCleared = "목표를 지웠습니다";
inline constexpr std::string_view alreadySignedIn = "이미 로그인했습니다";
inline constexpr std::string_view noSignInServers = "이 빌드에는 로그인 설정이 없습니다";
inline constexpr std::string_view notSignedIn = "로그인하지 않았습니다";
// Followed by the policy's text or the link's status line.
inline constexpr std::string_view remoteHead = "원격 제어: ";
// Followed by the dispatch session's address.
inline constexpr std::string_view dispatchHead = "dispatch: ";
inline constexpr std::string_view dispatchRenamedHead = "이름을 바꿨습니다 · ";

}  // namespace quv::app::slash_executor_texts
