#include "engine/icu_pattern/constructs.h"

#include <array>

namespace quv::icu_pattern::constructs {

namespace {

using enum EscapeKind;
using CC = CharacterClass;

constexpr Escape literal(char letter, char32_t c) { return Escape{letter, EscapeKind::character, true, c}; }
constexpr Escape cls(char letter, CC which, bool negated) {
  return Escape{letter, characterClass, true, 0, which, negated};
}
constexpr Escape anchor(char letter, Assertion a) {
  return Escape{letter, assertion, false, 0, CC::digit, false, a};
}

constexpr std::array kEscapes = {
    literal('a', 0x07), literal('e', 0x1B), literal('f', 0x0C), literal('n', 0x0A),
    literal('r', 0x0D), literal('t', 0x09),
    cls('d', CC::digit, false), cls('D', CC::digit, true), cls('s', CC::space, false), cls('S', CC::space, true),
    cls('w', CC::word, false), cls('W', CC::word, true), cls('h', CC::horizontalSpace, false),
    cls('H', CC::horizontalSpace, true), cls('v', CC::lineTerminator, false), cls('V', CC::lineTerminator, true),
    // \R is a line break: within one line, one of the line terminators.
    Escape{'R', characterClass, false, 0, CC::lineTerminator, false},
    anchor('b', Assertion::wordBoundary), anchor('B', Assertion::notWordBoundary), anchor('A', Assertion::inputStart),
    anchor('Z', Assertion::inputEnd), anchor('z', Assertion::absoluteEnd),
    Escape{'x', hex, true}, Escape{'u', fourHex, true}, Escape{'U', eightHex, true}, Escape{'0', octal, true},
    Escape{'N', name, true}, Escape{'p', property, true}, Escape{'P', notProperty, true},
    Escape{'Q', quote, false}, Escape{'k', namedBackReference, false},
    Escape{'1', backReference, false}, Escape{'2', backReference, false}, Escape{'3', backReference, false},
    Escape{'4', backReference, false}, Escape{'5', backReference, false}, Escape{'6', backReference, false},
    Escape{'7', backReference, false}, Escape{'8', backReference, false}, Escape{'9', backReference, false},
};

// The line terminators but the line feed, which no line holds.
#define QUV_TERMINATORS "\\x{B}\\x{C}\\x{D}\\x{85}\\x{2028}\\x{2029}"

constexpr std::array kAssertions = {
    AssertionForm{Assertion::inputStart, "^", Place::anywhere, Exactness::exact},
    AssertionForm{Assertion::inputEnd, "[" QUV_TERMINATORS "]?$", Place::patternEnd, Exactness::exact},
    AssertionForm{Assertion::absoluteEnd, "$", Place::anywhere, Exactness::exact},
    // Not at the end of the line, which the automaton cannot tell at the pattern's start: a superset.
    AssertionForm{Assertion::lineStart, "(?:^|[" QUV_TERMINATORS "])", Place::patternStart, Exactness::widened},
    AssertionForm{Assertion::lineEnd, "(?:$|[" QUV_TERMINATORS "])", Place::patternEnd, Exactness::exact},
    // The automaton's word boundaries are those of ASCII words; ICU's words are Unicode's, and ICU passes
    // over combining marks and format characters.
    AssertionForm{Assertion::wordBoundary, "\\b", Place::anywhere, Exactness::asciiLines},
    AssertionForm{Assertion::notWordBoundary, "\\B", Place::anywhere, Exactness::asciiLines},
};

#undef QUV_TERMINATORS

}  // namespace

const Escape* escape(char32_t letter) {
  for (const Escape& e : kEscapes) {
    if (static_cast<char32_t>(e.letter) == letter) return &e;
  }
  return nullptr;
}

bool knownFlag(char32_t letter) { return letter == 'i' || letter == 'm' || letter == 's' || letter == 'w'; }

const AssertionForm& formOf(Assertion assertion) {
  for (const AssertionForm& form : kAssertions) {
    if (form.assertion == assertion) return form;
  }
  return kAssertions.back();
}

}  // namespace quv::icu_pattern::constructs
