// The run of bytes that every match of a regular expression without a literal holds: so many bytes in
// a row, each from a set derived from the pattern's character classes (for "\b[A-Z]{12,}\b", twelve
// capital letters). Grep runs the regular expression only on lines that hold such a run. The set is
// taken wide wherever Unicode semantics could let a match use other bytes: every byte of a non-ASCII
// character belongs to the classes that may match one, and case-insensitive classes take both ASCII
// cases and every non-ASCII byte (the Kelvin sign matches "k", the long s matches "s").
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quv::grep_run {

struct RequiredRun {
  std::array<bool, 256> bytes{};  // never the line feed: a match lies within one line
  std::size_t length = 0;         // 0: no run is known to be required (or none worth looking for)

  // Where the first run of at least `length` bytes of the set starts in `text` at or after `from`;
  // npos when there is none.
  std::size_t find(std::string_view text, std::size_t from) const;
};

// For an ICU pattern that compiles, with the search's case-insensitive flag. Gives no run for
// alternations, groups and flag settings before the run, escapes it does not know, and runs so common
// that looking for them would pass most lines anyway.
RequiredRun of(std::string_view pattern, bool caseInsensitive);

}  // namespace quv::grep_run
