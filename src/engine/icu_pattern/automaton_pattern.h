// The translation of a pattern tree into the syntax of a linear-time automaton engine (Hyperscan, in
// UTF-8 mode with "^" and "$" at line feeds), for searching a text of lines joined by line feeds. The
// translation never loses a line ICU matches: what it cannot say exactly it widens (an assertion or a
// look-around dropped, a back reference taken as its group or as any text, a possessive repeat as a
// greedy one), and it tells whether it widened anything.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/icu_pattern/pattern_tree.h"

namespace quv::icu_pattern {

struct AutomatonOptions {
  // For lines of ASCII characters only: every class holds its ASCII members alone, and word boundaries
  // are the automaton's (ASCII) ones, exact there; otherwise word boundaries are dropped. The smaller
  // classes make a much smaller automaton.
  bool asciiLines = false;
  // Repeat counts above this are lowered to it, with the upper bound let go (0: as written): for an
  // engine that refuses large bounded repeats.
  std::size_t repeatCap = 0;
  // Classes of more ranges than this are widened to this many (0: as they are): for an engine that
  // refuses a pattern as too long.
  std::size_t mostRanges = 0;
  // A group that a back reference repeats is pinned to each ASCII character it may begin with, one
  // branch each, and beyond ASCII one more for its other characters where that stays short (see
  // `AutomatonPattern::branches`). A larger automaton, much slower to build, that lets far fewer lines
  // through.
  bool pinReferences = true;
  // At most this many such branches, the characters dealt among them (0: one for each character): an
  // automaton quicker to build that lets more lines through.
  std::size_t pinClasses = 0;
};

// One branch of a translation whose every match begins with a character of the branch: its matches
// begin with one of `firsts`.
struct PinnedBranch {
  std::string text;
  std::u32string firsts;
};

struct AutomatonPattern {
  std::string text;             // empty: the empty pattern, which matches every line
  bool exact = false;           // matches exactly the lines ICU matches (only ASCII lines, with `asciiLines`)
  bool matchesNothing = false;  // no line can match: `text` is not to be used
  // The pattern has a possessive repeat or an atomic group, whose match can change when less of the line
  // is there: ICU must confirm such a line on the whole of it, not in a window up to the automaton's hit.
  bool cutsBacktracking = false;
  // For lines of ASCII, a pattern whose match begins with a group that a back reference repeats: one
  // branch for each character the group may begin with, matching at least the beginnings of the
  // pattern's matches that begin with it, so that a line's matches begin only with the characters of the
  // branches that match in it. They accept the lines `text` accepts, or more. Empty otherwise.
  std::vector<PinnedBranch> branches;
  bool branchesExact = false;  // the branches together match exactly the lines ICU matches
};

AutomatonPattern translate(const Node& root, AutomatonOptions options = {});

}  // namespace quv::icu_pattern
