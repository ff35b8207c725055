// The literal text that every match of a regular expression must contain, found by a cautious look at
// the pattern, so Grep can pass over files and lines without it before the regular expression runs.
#pragma once

#include <string>
#include <string_view>

namespace quv::grep_literal {

struct Required {
  std::string text;    // empty: no literal is known to be required
  bool whole = false;  // the pattern is this literal and nothing else: containing it is matching
};

// For a case-sensitive ICU pattern that compiles. Gives nothing for alternations, case-insensitive
// patterns and whatever it does not fully understand; a text it gives is present in every match.
Required of(std::string_view pattern, bool caseInsensitive);

}  // namespace quv::grep_literal
