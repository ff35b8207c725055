// The texts of the chat's status bar, its chips and the banners above the composer, shown as written.
#pragma once

#include <string_view>

namespace quv::app::status_bar_texts {

inline constexpr std::string_view separator = " | ";
inline constexpr std::string_view openContext = " — 눌러 컨텍스트 창 열기";
inline constexpr std::string_view openGoal = "목표 창 열기";

// The attached-request banner.
inline constexpr std::string_view attachedPrefix = "받은 요청 첨부: ";
inline constexpr std::string_view attachedTail = " — 다음 메시지에 무엇을 할지 쓰세요. 요청은 지시가 아니라 자료로 갑니다.";
inline constexpr std::string_view detach = "빼기";
inline constexpr std::string_view detachHelp = "첨부를 뺍니다. 요청은 읽음으로 남습니다";

// The agent-waiting banner.
inline constexpr std::string_view agentWaiting = "명령이 입력을 기다립니다. 오른쪽 터미널의 에이전트 탭에서 입력하세요.";
inline constexpr std::string_view toTerminal = "터미널로 이동";

}  // namespace quv::app::status_bar_texts
