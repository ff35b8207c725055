// The chat views' own texts, shown to the user as written.
#pragma once

namespace quv::app::chat_texts {

inline constexpr const char* kCopy = "복사";
inline constexpr const char* kCopied = "복사됨";
inline constexpr const char* kCopyTip = "코드를 클립보드에 복사합니다";

}  // namespace quv::app::chat_texts
