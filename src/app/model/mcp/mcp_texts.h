// The MCP topic's own texts, shown to the user (Korean).
#pragma once

#include <string_view>

namespace quv::app::mcp_texts {

// Followed by the parser's description: the managed settings' "mcp_servers" cannot be used.
inline constexpr std::string_view managedUnusable = "관리자 설정의 mcp_servers를 쓸 수 없습니다: ";
// The refusals of an edit of the user's server list.
inline constexpr std::string_view managedList = "관리자 설정이 MCP 서버 목록을 정해서 바꿀 수 없습니다";
inline constexpr std::string_view settingsFileBroken = "settings.json를 먼저 고치세요";
// After a server's name: the title of its sign-in on the sign-in sheet.
inline constexpr std::string_view signInTitleSuffix = " (MCP 서버)";
// What a local-bus server answers while the bus has no tools.
inline constexpr std::string_view busStopped = "local bus is not running";

}  // namespace quv::app::mcp_texts
