// Python's text forms of exact JSON values, byte for byte: repr() of the value json.loads would give
// (True, False, None, integers in full, floats in the shortest form, strings in Python quotes, lists and
// dicts in document order), str(), and str.strip() with Python's notion of white space.
#pragma once

#include <string>
#include <string_view>

#include "engine/workflow/json/jv.h"

namespace quv::workflow::JSONV {

std::string repr(const JV& v);
// The text itself for a string, else repr.
std::string str(const JV& v);
// "nan", "inf", "-inf", "0.0", "1e+16", "1000000000000000.0", "1e-05", "5e-324", …
std::string floatRepr(double x);
// Between single quotes (double quotes when the text holds a single quote and no double quote), with
// Python's escapes for the quote, the backslash, \t \n \r and every control, format, surrogate, private,
// unassigned and separator character except the space.
std::string strRepr(std::string_view text);
// Unicode White_Space, and U+001C to U+001F, which Python also counts.
bool isSpace(char32_t scalar);
// Without the leading and trailing scalars for which isSpace holds.
std::string strip(std::string_view text);

}  // namespace quv::workflow::JSONV
