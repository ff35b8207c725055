// JSONIndent: the workflow family's writers of JSON text by hand. encodeString writes one JSON string
// literal, quotes included: \b \t \n \f \r, \" and \\, every other control below U+0020 as \u00XX in lower
// case, U+2028 and U+2029 as \u2028 and \u2029, and everything else (the solidus, U+007F and all non-ASCII
// characters) unchanged.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "engine/workflow/json/jv.h"

namespace quv::workflow::JSONIndent {

std::string encodeString(std::string_view text);
// The same, appended to `out`.
void appendString(std::string& out, std::string_view text);
// The literal of canonical JSON text: as encodeString, except that U+2028 and U+2029 stay unescaped.
std::string encodeStringCanonical(std::string_view text);
void appendStringCanonical(std::string& out, std::string_view text);

// The family's one two-space printer: members in their stored order, number literals as written, strings
// through encodeString, "[]" and "{}" for empty containers, each member or element on a line of its own
// indented two spaces per level, ": " after a key. No line feed before the first or after the last character.
// `level` is the depth at which the value stands inside a larger text (0 for a whole document): its members
// are indented level + 1 units and its closing bracket level units; its first line is never indented.
std::string pretty(const JV& value, std::size_t level = 0);

// The JSON text laid out again byte by byte, keeping every token as written (key order, number literals,
// string escapes): whitespace outside strings dropped, each member or element on a line of its own indented
// two spaces per level, ": " after a key, "{}" and "[]" for empty containers, no final line feed. Fails,
// with "contract is not JSON: " and the parser's text, when the text (less its JSON whitespace at both
// ends) is not one JSON value.
std::expected<std::string, std::string> indent(std::string_view bytes);

}  // namespace quv::workflow::JSONIndent
