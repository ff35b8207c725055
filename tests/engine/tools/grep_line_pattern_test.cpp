/*
 * Checks the rewriting of a pattern into a shorter one that matches in the same lines. The first
 * test pins the exact text of each rewriting, or its absence, and the second compiles both
 * patterns and compares their verdicts line by line. Only whether a line matches is compared, not
 * where, so a rewriting is free to shorten the match itself.
 */
#include "engine/tools/grep_line_pattern.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/base/regex.h"

namespace quv {
namespace {

TEST(GrepLinePattern, ShorterPatternsOfTheSameLines) {
  // A first item that repeats needs just its minimum count for a line to match. So `\w+_MAX` keeps
  // one `\w`, `[a-z]*foo` drops the set altogether, and `x{3,}y` keeps three and becomes `xxxy`.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"\\w+_MAX\\b", "\\w_MAX\\b"},
      {"\\w+?_MAX", "\\w_MAX"},
      {"[a-z]*foo", "foo"},
      {"[[a-z]&&[^q]]+x", "[[a-z]&&[^q]]x"},
      {"[\\]a]+b", "[\\]a]b"},
      {"x{3,}y", "xxxy"},
      {"\\.+c", "\\.c"},
      {".*end$", "end$"},
      {"\\d+", "\\d"},
      // Not read: possessive or bounded repeats, alternatives, groups, anchors and boundaries first, a set
      // that starts with "]" or quotes text, properties, a pattern that is only a repeat that may be empty.
      {"\\w++_MAX", std::nullopt},
      {"\\w*+x", std::nullopt},
      {"x{3,}+y", std::nullopt},
      {"x{2,5}y", std::nullopt},
      {"x{2}y", std::nullopt},
      {"\\w+a|b", std::nullopt},
      {"(\\w)+x", std::nullopt},
      {"(?i)\\w+x", std::nullopt},
      {"\\b\\w+_MAX", std::nullopt},
      {"^\\w+", std::nullopt},
      {"[]a]+b", std::nullopt},
      {"[\\Q]\\E]+b", std::nullopt},
      {"\\p{L}+x", std::nullopt},
      {"\\1+x", std::nullopt},
      {"\\w+\\Gx", std::nullopt},
      {"é+x", std::nullopt},
      {"x*", std::nullopt},
      {"sockaddr", std::nullopt},
  };
  for (const auto& [pattern, shorter] : cases) EXPECT_EQ(grep_line_pattern::of(pattern), shorter) << pattern;
}

// Both patterns find a match in the same lines, under either case setting.
TEST(GrepLinePattern, TheSameLinesMatch) {
  // The look-behind in `\s*(?<=a )b` must still see the "a " that lies before the match.
  const std::vector<std::string> patterns = {"\\w+_MAX\\b", "[a-z]*foo", "x{3,}y", ".*end$", "[A-Z]+?_x\\b",
                                             "\\s*(?<=a )b", "\\w+\\b"};
  // "axxxxy" has more than the minimum of `x{3,}y` and "xxy" one too few, while "xXxY" matches it
  // only without regard to case.
  const std::vector<std::string> lines = {
      "#define INT_MAX 1",  "SIZE_MAX_X",     "_MAX",     "a_MAXb", "x_MAX", "  foo", "FOO", "xxy",
      "axxxxy",             "the end",        "end here", "AB_x",   "AB_xy", "a b",   "ab",  "",
      "verylongidentifier", "ÀÉ_MAX",         "xXxY",
  };
  for (const bool caseInsensitive : {false, true}) {
    const RegexOptions options{.caseInsensitive = caseInsensitive};
    for (const std::string& pattern : patterns) {
      const auto shorter = grep_line_pattern::of(pattern);
      ASSERT_TRUE(shorter) << pattern;
      const auto original = Regex::compile(pattern, options);
      const auto rewritten = Regex::compile(*shorter, options);
      ASSERT_TRUE(original && rewritten) << pattern;
      for (const std::string& line : lines) {
        EXPECT_EQ((*original)->matchesAnywhere(line).value(), (*rewritten)->matchesAnywhere(line).value())
            << pattern << " on " << line << (caseInsensitive ? " (case-insensitive)" : "");
      }
    }
  }
}

}  // namespace
}  // namespace quv
