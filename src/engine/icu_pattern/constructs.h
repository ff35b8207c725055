// What this reading knows of ICU's pattern language, as data: the escapes and what each stands for, the
// inline flags it follows, and for each assertion its form in the automaton's syntax, where that form
// may stand and whether it is exact there. An assertion anywhere else is dropped, which widens the
// pattern (every line it matched still matches). Anything not listed here is not read at all: the
// pattern then gets no automaton.
#pragma once

#include <string_view>

#include "engine/icu_pattern/pattern_tree.h"

namespace quv::icu_pattern::constructs {

enum class EscapeKind {
  character,           // one literal code point, `character`
  characterClass,      // `characterClass`, complemented when `negated`
  assertion,           // `assertion`
  backReference,       // \1 to \9
  namedBackReference,  // \k<name>
  hex,                 // \xhh or \x{h...}
  fourHex,             // \uhhhh
  eightHex,            // \Uhhhhhhhh
  octal,               // \0ooo
  name,                // \N{UNICODE CHARACTER NAME}
  property,            // \p{...}
  notProperty,         // \P{...}
  quote                // \Q...\E
};

enum class CharacterClass { digit, space, word, horizontalSpace, lineTerminator };

struct Escape {
  char letter;
  EscapeKind kind;
  bool inSets;  // means the same inside a bracket set
  char32_t character = 0;
  CharacterClass characterClass = CharacterClass::digit;
  bool negated = false;
  Assertion assertion = Assertion::inputStart;
};

// The escape of a backslash and `letter` (an ASCII letter or digit), or nothing when this reading does
// not follow it (\G, which names where a search starts, \X, \c and the letters ICU refuses). A backslash before any other character stands for that character.
const Escape* escape(char32_t letter);

// The inline flags followed: i (case-insensitive), m (multi-line anchors), s (dot matches all), w
// (Unicode word boundaries). Others ("x", "d", ...) are not.
bool knownFlag(char32_t letter);

// Where an assertion's automaton form may stand.
enum class Place {
  anywhere,
  patternStart,  // nothing before it can consume a character
  patternEnd     // nothing after it can consume a character
};

enum class Exactness {
  exact,       // on every line
  asciiLines,  // on lines of ASCII characters only
  widened      // a superset
};

struct AssertionForm {
  Assertion assertion;
  std::string_view automaton;  // Hyperscan syntax, UTF-8 mode, "^" and "$" at line ends
  Place place;
  Exactness exactness;
};

const AssertionForm& formOf(Assertion assertion);

}  // namespace quv::icu_pattern::constructs
