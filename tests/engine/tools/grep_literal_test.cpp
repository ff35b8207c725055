/*
 * Tests the literal that is derived from a pattern to rule out lines before the expression runs.
 * Fixed tables give the expected literal for patterns read with and without regard to case, and
 * the same tables are then run against sample lines, with the compiled expression as the judge.
 * Two rules are held: a matching line contains the literal (or, without regard to case, a
 * character that folds into part of it), and a literal marked whole is enough by itself for a
 * match. A further test rebuilds the folding table from ICU and compares it entry by entry.
 */
#include "engine/tools/grep_literal.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/regex.h"

namespace quv {
namespace {

// `literal` is text that a matching line must contain, empty when none is derived. `whole` says
// that containing it is also enough, so the expression adds no further condition.
struct Case {
  const char* pattern;
  const char* literal;
  bool whole;
};

// The longest required run wins, so `foo.*barbaz` gives "barbaz", and the first one wins a tie, as
// "ab" does over "ef" in `ab(c|d)+ef`. An optional character is left out (`colou?r` gives "colo"),
// while one under `+` is kept but ends the run (`ab+c` gives "ab"). Alternatives at the top level
// leave no text that both sides need.
const Case kCases[] = {
    {"PM_RESUME", "PM_RESUME", true},
    {"std::vector<", "std::vector<", true},
    {"a b#c", "a b#c", true},
    {"\\.h\\b", ".h", false},
    {"\\bstruct\\s+(\\w+)", "struct", false},
    {"foo.*barbaz", "barbaz", false},
    {"colou?r", "colo", false},
    {"ab*c", "a", false},
    {"ab+c", "ab", false},
    {"ab{2}cd", "cd", false},
    {"x\\d+yz", "yz", false},
    {"^#include$", "#include", false},
    {"caf\xC3\xA9?s", "caf", false},
    {"\\b[A-Z]{3,}_MAX\\b", "_MAX", false},
    {"(foo)bar", "bar", false},
    {"(a|b)cd", "cd", false},
    {"ab(c|d)+ef", "ab", false},
    {"[|]abc", "abc", false},
    {"ab[cd]efgh", "efgh", false},
    {"abc(?i)de", "abc", false},
    {"foo|bar", "", false},
    {"abc\\p{L}|xyz", "", false},
    {"(?i)abc", "", false},
    {"(?#x)abc", "", false},
    {"[]a]bc", "", false},
    {"\\Qa.b\\E", "", false},
    {"\\x{41}BC", "", false},
    {".*", "", false},
};

TEST(GrepLiteralTest, FindsTheRequiredText) {
  for (const Case& c : kCases) {
    const auto found = grep_literal::of(c.pattern, false);
    EXPECT_EQ(found.text, c.literal) << c.pattern;
    EXPECT_EQ(found.whole, c.whole) << c.pattern;
  }
}

// `foldingInto` holds whole UTF-8 characters, and the test compares it in order: "most" expects
// U+017F, then U+FB05, then U+FB06.
struct FoldCase {
  const char* pattern;
  const char* literal;
  bool whole;
  std::vector<std::string_view> foldingInto;
};

// Case-insensitive: the literal in lower case, with the characters whose folding gives part of it.
const FoldCase kFoldCases[] = {
    {"PM_RESUME", "pm_resume", true, {"\xC5\xBF"}},
    {"Kelvin", "kelvin", true, {"\xE2\x84\xAA"}},
    {"class\\s+Fast", "class", false, {"\xC3\x9F", "\xC5\xBF", "\xE1\xBA\x9E"}},
    {"OFFICE", "office", true, {"\xEF\xAC\x80", "\xEF\xAC\x81", "\xEF\xAC\x83"}},
    {"Most", "most", true, {"\xC5\xBF", "\xEF\xAC\x85", "\xEF\xAC\x86"}},
    {"x_ray", "x_ray", true, {}},
    {"stra\xC3\x9F"
     "e",
     "",
     false,
     {}},  // not ASCII
    {"(?i)abc", "", false, {}},
    {"foo|bar", "", false, {}},
};

TEST(GrepLiteralTest, CaseInsensitiveLiteralIsLowerCaseASCII) {
  for (const FoldCase& c : kFoldCases) {
    const auto found = grep_literal::of(c.pattern, true);
    EXPECT_EQ(found.text, c.literal) << c.pattern;
    EXPECT_EQ(found.whole, c.whole) << c.pattern;
    EXPECT_EQ(found.foldingInto, c.foldingInto) << c.pattern;
  }
}

// The table of characters that fold into ASCII is ICU's: every code point outside ASCII whose full or
// simple case folding is all ASCII, with that folding.
TEST(GrepLiteralTest, FoldingTableIsICUs) {
  // The variable does not hide the namespace `icu`, because a name before `::` is looked up only
  // among namespaces and types.
  std::vector<std::pair<std::string, std::string>> icu;
  for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
    // Surrogates are not characters and have no valid UTF-8 form.
    if (U_IS_SURROGATE(c)) continue;
    // Two UTF-16 units hold any code point. The macro below checks no bounds, so the array needs
    // that room, and it moves `length` on by one or two.
    UChar source[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(source, length, c);
    UChar folded[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t foldedLength = u_strFoldCase(folded, 8, source, length, U_FOLD_CASE_DEFAULT, &status);
    // `all_of` is true for an empty range, so an empty folding has to be excluded separately.
    const bool fullASCII =
        foldedLength > 0 && std::all_of(folded, folded + foldedLength, [](UChar u) { return u < 0x80; });
    // The simple folding maps one code point to one: the Kelvin sign gives "k" both ways, while
    // sharp s gives "ss" only in the full folding.
    const bool simpleASCII = u_foldCase(c, U_FOLD_CASE_DEFAULT) < 0x80;
    if (!fullASCII && !simpleASCII) continue;
    ASSERT_TRUE(fullASCII) << c;  // a simple folding into ASCII is also the full one
    std::string utf8, ascii;
    icu::UnicodeString(c).toUTF8String(utf8);
    icu::UnicodeString(folded, foldedLength).toUTF8String(ascii);
    icu.emplace_back(utf8, ascii);
  }
  std::vector<std::pair<std::string, std::string>> ours;
  for (const auto& f : grep_literal::kFoldingIntoASCII) ours.emplace_back(f.utf8, f.folded);
  // Vectors compare in order, so the table has to list its characters by ascending code point,
  // each once.
  EXPECT_EQ(ours, icu);
}

// Whatever a pattern matches holds its required literal, and a whole literal matches exactly where it is
// contained: the prefilter can never drop a matching line.
TEST(GrepLiteralTest, NeverDropsAMatchingLine) {
  const char* lines[] = {"PM_RESUME x", "std::vector<int>", "a b#c", "x.h y", "struct  Foo", "foo bar barbaz",
                         "color", "colour", "ac", "abbbc", "abbcd", "abcd", "x12yz", "#include", "cafs", "caf\xC3\xA9s",
                         "a.b", "ABC", "abefgh", "abcefgh", "", "foo", "bar",
                         "FOO_MAX", "AB_MAX", "acd", "bcd", "abcef", "abdcef", "ab|", "|abc", "ABCde", "abcDE", "xyz",
                         "abc\xC3\xA9", "]bc", "abc\xCE\xB1", "x"};
  for (const Case& c : kCases) {
    auto regex = Regex::compile(c.pattern);
    ASSERT_TRUE(regex) << c.pattern;
    const auto found = grep_literal::of(c.pattern, false);
    for (const char* line : lines) {
      const bool matches = (*regex)->matchesAnywhere(line).value();
      // An empty literal is found at position 0 of any line, even an empty one, so a pattern
      // without a literal rules nothing out.
      const bool holds = std::string_view(line).find(found.text) != std::string_view::npos;
      if (matches) {
        EXPECT_TRUE(holds) << c.pattern << " on " << line;
      }
      // For a whole literal the test runs in both directions: a line that contains it must match,
      // and one that doesn't must not.
      if (found.whole) {
        EXPECT_EQ(matches, holds) << c.pattern << " on " << line;
      }
    }
  }
}

// The same for case-insensitive patterns: a matching line holds the literal in some ASCII case mix, or
// one of the characters that fold into it; one that holds it matches a whole literal.
TEST(GrepLiteralTest, CaseInsensitiveNeverDropsAMatchingLine) {
  const char* lines[] = {"PM_RESUME x",
                         "pm_re\xC5\xBFume",
                         "Pm_ReSuMe",
                         "KELVIN",
                         "\xE2\x84\xAA"
                         "elvin",
                         "CLASS  fast",
                         "cla\xC3\x9F Fast",
                         "CLA\xE1\xBA\x9E FAST",
                         "cla\xC5\xBF\xC5\xBF fast",
                         "O\xEF\xAC\x83"
                         "CE",
                         "o\xEF\xAC\x80ice",
                         "of\xEF\xAC\x81"
                         "ce",
                         "office",
                         "mo\xEF\xAC\x85",
                         "MO\xEF\xAC\x86",
                         "mo\xC5\xBFt",
                         "X_RAY",
                         "x_r\xC3\xA1y",
                         "stra\xC3\x9F"
                         "e",
                         "STRASSE",
                         "abc",
                         "ABC",
                         "",
                         "x"};
  for (const FoldCase& c : kFoldCases) {
    auto regex = Regex::compile(c.pattern, RegexOptions{.caseInsensitive = true});
    ASSERT_TRUE(regex) << c.pattern;
    const auto found = grep_literal::of(c.pattern, true);
    for (const char* line : lines) {
      std::string lower = line;
      // Only ASCII letters are lowered. The bytes of multi-byte UTF-8 characters all lie outside
      // that range, so the folding characters can still be found in `lower`.
      for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
      const bool matches = (*regex)->matchesAnywhere(line).value();
      const bool holds = lower.find(found.text) != std::string::npos;
      // This covers lines where the literal is not spelled out: "cla\xC3\x9F Fast" doesn't contain
      // "class", but it has the sharp s that folds into its "ss".
      const bool folds = std::any_of(found.foldingInto.begin(), found.foldingInto.end(),
                                     [&](std::string_view f) { return lower.find(f) != std::string::npos; });
      if (matches) {
        EXPECT_TRUE(holds || folds) << c.pattern << " on " << line;
      }
      // `folds` is not enough for a match. The line "cla\xC5\xBF\xC5\xBF fast" has a long s, which
      // is listed for "most", yet it doesn't contain that word in any form.
      if (found.whole && holds) {
        EXPECT_TRUE(matches) << c.pattern << " on " << line;
      }
    }
  }
}

}  // namespace
}  // namespace quv
