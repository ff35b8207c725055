// The sign-in sheet's own texts (the message-table ones are looked up by key).
#pragma once

#include <string_view>

namespace quv::app::sign_in_sheet_texts {

// The server's name + headlineEnd.
inline constexpr std::string_view headlineEnd = " 계정 로그인";
inline constexpr std::string_view connecting = "로그인 서버에 연결하는 중…";
inline constexpr std::string_view checkCode = "브라우저에서 아래 코드를 확인하고 로그인하세요.";
inline constexpr std::string_view copyCode = "코드 복사";
inline constexpr std::string_view openBrowser = "브라우저 열기";
inline constexpr std::string_view copyAddress = "주소 복사";
inline constexpr std::string_view failed = "로그인하지 못했습니다";
inline constexpr std::string_view cancel = "취소";
inline constexpr std::string_view close = "닫기";
// The message-table key of the retry button.
inline constexpr std::string_view retryKey = "desktop.server.retry";

}  // namespace quv::app::sign_in_sheet_texts
