// The pattern Grep tests a line with: a line matches a pattern that starts with a repeated character class
// ("\w+_MAX", "[a-z]*foo", "x{3,}y") exactly when it matches the pattern with that class taken the least
// number of times it must be ("\w_MAX", "foo", "xxxy"): a match can always start at the last repeat instead.
// The shorter pattern spares the regular expression engine from trying every repeat at every start (a long
// word before the rest costs it the square of its length). Only a line's having a match counts: the match
// itself is never shown.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quv::grep_line_pattern {

// The shorter pattern of the same lines, or nothing when the pattern does not start that way or has a form this
// reading does not follow (alternatives, possessive repeats, groups, properties, bounded repeats).
std::optional<std::string> of(std::string_view pattern);

}  // namespace quv::grep_line_pattern
