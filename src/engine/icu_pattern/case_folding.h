// Case folding as ICU's case-insensitive matching uses it: a run of literal characters is compared by
// full case folding (so "ss" matches "ß" and "st" the ligature "ﬅ"), a single character by simple folding.
#pragma once

#include <string>
#include <string_view>

#include "engine/icu_pattern/code_point_set.h"

namespace quv::icu_pattern::case_folding {

// The full case folding of a text (ICU's default folding).
std::u32string fullFold(std::u32string_view text);

// The code points whose full case folding is `folded` (one to three code points, themselves folded).
CodePointSet foldingInto(std::u32string_view folded);

// The code points whose simple case folding is the code point `folded`.
CodePointSet simplyFoldingInto(char32_t folded);

}  // namespace quv::icu_pattern::case_folding
