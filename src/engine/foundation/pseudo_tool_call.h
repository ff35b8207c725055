// Recognising tool calls that a model wrote as text instead of making them, and servers that refuse
// requests with tools; the stop reason and the notices the user sees for both.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/model_error.h"
#include "engine/foundation/session_renewed.h"

namespace quv {

namespace pseudo_tool_call {

inline constexpr std::string_view tagPattern =
    R"(<(?:function_calls?|tool_calls?|tool_use)(?![\w-])|<invoke\s+name\s*=)";
inline constexpr std::string_view stopReason = "pseudo_tool_call";
inline constexpr std::string_view toolsNotSupportedNotice = "이 서버 연결은 도구를 지원하지 않습니다.";
inline constexpr std::string_view sessionRefreshedNotice = SessionRenewed::text;
// The error code by which a server says that a connection supports no tools.
inline constexpr std::string_view toolsNotSupportedCode = "tools_not_supported";

// The text without fenced code blocks, block quote lines and inline code spans.
std::string withoutQuotedParts(std::string_view text);
// The "code" and "type" members of a JSON error body and of its "error" member (or "error" itself when it
// is a string), trimmed and lower-cased; empty when the body is not JSON.
std::vector<std::string> errorCodes(std::string_view body);
bool isToolsNotSupported(std::optional<int> status, std::string_view body);
// An HTTP 400 provider error whose body names "tools_not_supported".
bool isToolsNotSupported(const ModelError& error);

}  // namespace pseudo_tool_call

// Whether the text, with its quoted parts removed, contains tool-call markup.
bool looksLikePseudoToolCall(std::string_view text);

}  // namespace quv
