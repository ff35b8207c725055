// The app model's own texts: what it shows the user (Korean) and writes to the system log.
#pragma once

#include <string_view>

namespace quv::app::model_texts {

// The version of a build whose information dictionary names none.
inline constexpr std::string_view devVersion = "0.0.0-dev";
// The client name the MCP servers see.
inline constexpr std::string_view mcpClientName = "quv-mac";
// Followed by the failure message of the organisation key file.
inline constexpr std::string_view orgKeyBroken = "조직 키 파일을 쓸 수 없어 조직 로그인을 끕니다: ";
// Followed by the failed names joined by ",".
inline constexpr std::string_view signOutFailed = "quv sign-out: ";
// "도구 " + tool + stuckMiddle + report path.
inline constexpr std::string_view stuckStart = "도구 ";
inline constexpr std::string_view stuckMiddle = "이(가) 응답하지 않아 진단 파일을 남겼습니다: ";

}  // namespace quv::app::model_texts

namespace quv::app::model_texts {
// The bug board's product code of this desktop app, the product of its bug-report defaults.
inline constexpr std::string_view bugBoardProduct = "APP";
}  // namespace quv::app::model_texts
