// The browser pane's and the page offer banner's own texts.
#pragma once

#include <string_view>

namespace quv::app::browser_texts {

inline constexpr std::string_view back = "뒤로";
inline constexpr std::string_view forward = "앞으로";
inline constexpr std::string_view reload = "새로 고침";
inline constexpr std::string_view openOutside = "기본 브라우저로 열기";
// Names the same two kinds of input as placeholderNote, an address like localhost:3000 or a file
// name; keep the two in step.
inline constexpr std::string_view addressPlaceholder = "주소 또는 파일 (예: localhost:3000, index.html)";
inline constexpr std::string_view placeholderTitle = "에이전트가 만든 웹 페이지를 여기서 봅니다.";
inline constexpr std::string_view placeholderNote =
    "HTML 파일을 만들거나 로컬 서버를 띄우면 열지 물어봅니다.\n주소 칸에 localhost:3000이나 파일 이름을 넣어도 됩니다.";

inline constexpr std::string_view offerFile = "웹 페이지를 만들었습니다";
inline constexpr std::string_view offerServer = "로컬 서버가 떴습니다";
// Starts with a space and a dash so that it reads on from a text before it, as in "로컬 서버가 떴습니다 —
// 브라우저 칸에서 열까요?".
inline constexpr std::string_view offerQuestion = " — 브라우저 칸에서 열까요?";
inline constexpr std::string_view offerNo = "아니요";
inline constexpr std::string_view offerOpen = "열기";

}  // namespace quv::app::browser_texts
