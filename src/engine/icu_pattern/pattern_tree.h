// The tree of an ICU regular expression as ICU reads it: literal runs (matched with full case folding
// under the case-insensitive flag), character classes as code-point sets with set operations, inline
// flags and case closure already applied, repeats, groups, assertions, back references and
// look-arounds. The folder's parser builds it (pattern_parser.h); the automaton translation
// (automaton_pattern.h) walks it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/icu_pattern/code_point_set.h"

namespace quv::icu_pattern {

enum class Assertion {
  inputStart,      // ^ and \A: the start of the line
  inputEnd,        // $ and \Z: the end of the line, or before one line terminator that ends it
  absoluteEnd,     // \z
  lineStart,       // ^ under (?m): also after a line terminator within the line
  lineEnd,         // $ under (?m): also before a line terminator within the line
  wordBoundary,    // \b
  notWordBoundary  // \B
};

enum class RepeatMode { greedy, lazy, possessive };

enum class LookAround { ahead, notAhead, behind, notBehind };

struct Node {
  enum class Kind {
    empty,          // matches the empty text
    literal,        // `text`, as one run of ICU's literal characters
    set,            // one code point of `set`
    sequence,       // `children` one after the other
    alternation,    // one of `children`
    repeat,         // `children[0]`, `least` to `most` times
    group,          // `children[0]`, capturing when `group` > 0
    atomic,         // `children[0]`, never backtracked into
    assertion,      // a zero-width test
    backReference,  // the text group `group` matched
    lookAround      // `children[0]` tested at this place, without consuming it
  };

  Kind kind = Kind::empty;
  std::u32string text;          // literal
  bool caseInsensitive = false; // literal and backReference: compared by case folding
  CodePointSet set;             // set
  Assertion assertion = Assertion::inputStart;
  bool unicodeWords = false;    // \b and \B under (?w): words by the Unicode word-break rules
  std::size_t least = 0;        // repeat
  std::size_t most = 0;         // repeat, when not `unbounded`
  bool unbounded = false;
  RepeatMode mode = RepeatMode::greedy;
  std::size_t group = 0;        // group: its number (0: not capturing); backReference: the group named
  LookAround look = LookAround::ahead;
  std::vector<Node> children;
};

}  // namespace quv::icu_pattern
