// The text an approval shows of a tool call's input: a command (with its folder) or, for any other input, one
// "key: value" line per member in key order, strings as they are and other values as JSON. Every member is
// listed and every value is whole, and control and bidirectional formatting characters are written as "\u"
// escapes (line feeds kept), so what is read is what runs.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "engine/json/json_value.h"

namespace quv::app::approval_detail {

// The input's text when no diff stands for it.
std::string text(const JSONValue& input);
// "key: value" lines of the members not named in `shown`, in key order; empty when none is left.
std::string rest(const JSONValue& input, std::span<const std::string_view> shown);
// One line of the sheet (a tool name, a reason, a rule): escaped, line feeds as " ⏎ ".
std::string line(std::string_view text);

// The members the diff and its label show of an "Edit" and of a "Write" call.
inline constexpr std::array<std::string_view, 3> editShown = {"file_path", "old_string", "new_string"};
inline constexpr std::array<std::string_view, 2> writeShown = {"file_path", "content"};

}  // namespace quv::app::approval_detail
