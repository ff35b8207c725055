// Reads an ICU regular expression into its tree (pattern_tree.h), following ICU's own rules: literal
// characters gathered into runs as ICU's compiler gathers them (a quantifier takes only the last one),
// inline flags to the end of their group, bracket sets with nested sets, "&&" and "--", properties and
// POSIX names, and case closure under the case-insensitive flag.
#pragma once

#include <optional>
#include <string_view>

#include "engine/icu_pattern/pattern_tree.h"

namespace quv::icu_pattern {

// The tree of `pattern` (UTF-8) searched with the case-insensitive flag `caseInsensitive`, or nothing
// when the pattern holds a construct this reading does not follow (constructs.h) or does not compile.
std::optional<Node> parse(std::string_view pattern, bool caseInsensitive);

}  // namespace quv::icu_pattern
