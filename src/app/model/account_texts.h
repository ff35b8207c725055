// The account topic's own texts: what it shows the user (Korean) and writes to the system log.
#pragma once

#include <string_view>

namespace quv::app::account_texts {

// The sign-in server's name + reloginMiddle + the refusal's message.
inline constexpr std::string_view reloginMiddle = " 계정에 다시 로그인해야 합니다: ";
// Followed by the codes of the failed sign-out steps joined by "," (nothing when none failed).
inline constexpr std::string_view serverSignOut = "quv sign-out: ";
// The user-defaults key of the sign-in server last signed in to.
inline constexpr std::string_view savedServerKey = "quv.account";
// The id of the personal sign-in server.
inline constexpr std::string_view personalID = "personal";
// The connections this topic reports to the connection badge.
inline constexpr std::string_view accountConnection = "account";
inline constexpr std::string_view modelsConnection = "models";
inline constexpr std::string_view mcpConnection = "mcp";
inline constexpr std::string_view ollamaPrefix = "ollama.";

}  // namespace quv::app::account_texts
