#include "engine/tools/grep_literal.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/regex.h"

namespace quv {
namespace {

struct Case {
  const char* pattern;
  const char* literal;
  bool whole;
};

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
  EXPECT_EQ(grep_literal::of("PM_RESUME", true).text, "");  // folding: "ss" also matches "ß"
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
      const bool holds = std::string_view(line).find(found.text) != std::string_view::npos;
      if (matches) EXPECT_TRUE(holds) << c.pattern << " on " << line;
      if (found.whole) EXPECT_EQ(matches, holds) << c.pattern << " on " << line;
    }
  }
}

}  // namespace
}  // namespace quv
