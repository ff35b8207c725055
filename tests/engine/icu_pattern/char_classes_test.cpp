/*
 * Compares the engine's own code point sets for character classes and case folding with ICU's
 * regular expression matcher. OneCharacter asks ICU about a single code point,
 * forSampledCodePoints supplies the code points, and the first two tests count disagreements,
 * which must be zero. The last test checks foldings against fixed examples instead.
 */
#include "engine/icu_pattern/char_classes.h"

#include <gtest/gtest.h>
#include <unicode/regex.h>

#include <memory>
#include <string>

#include "engine/icu_pattern/case_folding.h"

namespace quv::icu_pattern {
namespace {

// Whether ICU's regular expression `pattern` matches the one code point `c` as the whole text.
class OneCharacter {
 public:
  // The pattern has to be valid for ICU, because the compiled object is used straight away to make
  // the matcher.
  OneCharacter(const char* pattern, bool caseInsensitive) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    pattern_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern),
                                              caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, where, status));
    matcher_.reset(pattern_->matcher(status));
  }
  bool matches(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    text.append(static_cast<UChar32>(c));
    // The matcher refers to the text without copying it, so text must live until matches()
    // returns; every call resets the matcher first.
    matcher_->reset(text);
    return matcher_->matches(status);
  }

 private:
  // Declared before the matcher, which refers to it, and therefore destroyed after it.
  std::unique_ptr<icu::RegexPattern> pattern_;
  std::unique_ptr<icu::RegexMatcher> matcher_;
};

// Every code point of the first planes' busy part and a stride through the rest.
template <typename F>
void forSampledCodePoints(F&& f) {
  // Steps by 1 below 0x3400, by 7 below 0x20000 and by 997 from there on, for example 0x3400,
  // 0x3407, 0x340E.
  for (char32_t c = 0; c <= 0x10FFFF; c += c < 0x3400 ? 1 : c < 0x20000 ? 7 : 997) {
    // Surrogates are halves of UTF-16 pairs, not characters of their own.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    f(c);
  }
}

// The sets are ICU's own: each escape class, "." and a few properties agree with ICU's matcher.
TEST(CharClassesTest, SetsAreTheOnesICUMatches) {
  struct Case {
    const char* pattern;
    CodePointSet set;
  };
  // property() gives an optional; dereferencing it here relies on the name being known.
  const Case cases[] = {
      {"\\w", char_classes::word()},
      {"\\d", char_classes::digit()},
      {"\\s", char_classes::space()},
      {"\\h", char_classes::horizontalSpace()},
      {"\\v", char_classes::lineTerminators()},
      {".", char_classes::lineTerminators().complemented()},
      {"\\p{Lu}", *char_classes::property(U"\\p{Lu}", false)},
      {"[[:alpha:]]", *char_classes::property(U"[:alpha:]", false)},
      {"\\p{Script=Hangul}", *char_classes::property(U"\\p{Script=Hangul}", false)},
  };
  for (const Case& c : cases) {
    OneCharacter icu(c.pattern, false);
    std::size_t differences = 0;
    // Counting gives one failure per pattern instead of one for every code point that differs.
    forSampledCodePoints([&](char32_t cp) { differences += icu.matches(cp) != c.set.contains(cp); });
    EXPECT_EQ(differences, 0u) << c.pattern;
  }
  // An unsupported property yields no value, which is distinct from an empty set.
  EXPECT_FALSE(char_classes::property(U"\\p{javaLowerCase}", false));
  EXPECT_FALSE(char_classes::property(U"\\p{NoSuchProperty}", false));
}

// A single character under the case-insensitive flag matches what folds simply into its folding; a
// bracket set matches its case closure.
TEST(CharClassesTest, CaseInsensitiveCharactersAndSetsAreICUs) {
  for (const char* letter : {"k", "K", "s", "\xC5\xBF", "\xCE\xA3", "\xCF\x82", "\xC4\xB1", "i", "\xC3\xA9", "1"}) {
    OneCharacter single(letter, true);
    OneCharacter bracket((std::string("[") + letter + "]").c_str(), true);
    const icu::UnicodeString wide = icu::UnicodeString::fromUTF8(letter);
    const auto c = static_cast<char32_t>(wide.char32At(0));
    const std::u32string folded = case_folding::fullFold(std::u32string(1, c));
    // Only folded[0] is used below, so a letter with a longer folding, such as ß with "ss", would
    // not fit this list.
    ASSERT_EQ(folded.size(), 1u) << letter;
    const CodePointSet simple = case_folding::simplyFoldingInto(folded[0]);
    const CodePointSet closed = char_classes::caseClosed(CodePointSet::of(c));
    std::size_t differences = 0;
    forSampledCodePoints([&](char32_t cp) {
      differences += single.matches(cp) != simple.contains(cp);
      differences += bracket.matches(cp) != closed.contains(cp);
    });
    EXPECT_EQ(differences, 0u) << letter;
  }
}

TEST(CharClassesTest, FullFoldingsAndWhatFoldsIntoThem) {
  // Full folding can lengthen text: here six characters become seven, and the single ligature
  // below becomes three.
  EXPECT_EQ(case_folding::fullFold(U"Stra\u00DFe"), U"strasse");
  EXPECT_EQ(case_folding::fullFold(U"\uFB03"), U"ffi");
  const CodePointSet ss = case_folding::foldingInto(U"ss");
  EXPECT_TRUE(ss.contains(0xDF));
  EXPECT_TRUE(ss.contains(0x1E9E));
  // 's' folds to "s", which is only part of "ss"; a character belongs to the set when its whole
  // folding equals the text.
  EXPECT_FALSE(ss.contains('s'));
  const CodePointSet k = case_folding::foldingInto(U"k");
  EXPECT_TRUE(k.contains('k') && k.contains('K') && k.contains(0x212A));
  // A character without case variants folds to itself, so the set holds just that one.
  EXPECT_EQ(case_folding::foldingInto(U"1"), CodePointSet::of('1'));
}

}  // namespace
}  // namespace quv::icu_pattern
