// The texts the app shows about language servers: the status line of a folder's "lsp" setting, and the
// problem and warning notices.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/lsp/lsp_warning.h"

namespace quv::lsp_text {

inline constexpr std::string_view problemPrefix = "lsp 설정이 잘못되어 실행하지 않았습니다: ";
inline constexpr std::string_view warningPrefix = "LSP 진단을 쓰지 못합니다 — ";
inline constexpr std::string_view off = "꺼짐 (lsp: false)";
inline constexpr std::string_view on = "켜짐 · ";
inline constexpr std::string_view runningLabel = " · 실행 중: ";
inline constexpr std::string_view failedLabel = " · 이 세션에서 끔: ";

// `setting` is the folder's "lsp" value, nullptr when the settings name none; `running` the languages whose
// servers run, `failed` those off for this session.
std::string status(const JSONValue* setting, const std::vector<std::string>& running,
                   const std::vector<std::string>& failed);
std::string problem(std::string_view description);
std::string warning(std::string_view text);
// The user's words for why a language's diagnostics went off (the warning's body), its own error text kept.
std::string reason(const LSPWarning& warning);

}  // namespace quv::lsp_text
