// The character classes of ICU's regular expressions as code-point sets: the escape classes (\w, \d, \s,
// \h, \v), what "." does not match, properties and POSIX names, and the case closure ICU applies to a
// bracket set under the case-insensitive flag. Built from ICU's own Unicode data, so they are the sets
// ICU's matcher uses.
#pragma once

#include <optional>
#include <string_view>

#include "engine/icu_pattern/code_point_set.h"

namespace quv::icu_pattern::char_classes {

const CodePointSet& word();             // \w: letters (Alphabetic), marks, decimal digits, connectors, ZWNJ, ZWJ
const CodePointSet& digit();            // \d: decimal digits
const CodePointSet& space();            // \s: White_Space
const CodePointSet& horizontalSpace();  // \h: tab and the space separators
const CodePointSet& lineTerminators();  // \v and \R within a line, and what "." stops at

// The positive set of a property expression in the syntax ICU's Unicode sets read ("\p{Lu}",
// "\p{Script=Greek}", "[:alpha:]"), closed over case when `caseInsensitive`; nothing when ICU's sets do
// not know the expression (the regular expression reads some names of its own, such as "javaLowerCase").
std::optional<CodePointSet> property(std::u32string_view expression, bool caseInsensitive);

// The set with every code point that is equal to a member under case folding (ICU's case-insensitive
// closure, multi-character strings left out).
CodePointSet caseClosed(const CodePointSet& set);

}  // namespace quv::icu_pattern::char_classes
