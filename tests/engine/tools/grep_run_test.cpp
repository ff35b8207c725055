#include "engine/tools/grep_run.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/base/regex.h"
#include "engine/tools/grep_tool.h"

#include "support/temp_dir.h"

namespace quv {
namespace {

TEST(GrepRunTest, RunsDerivedFromPatterns) {
  struct Case {
    const char* pattern;
    bool caseInsensitive;
    std::size_t length;   // 0: no run
    std::string in, out;  // bytes in the run's set, and bytes outside it
  };
  const Case cases[] = {
      {"\\b[A-Z]{12,}\\b", false, 12, "AZ", "az0_ \n\xC3"},
      {"\\b[A-Z]{12,}\\b", true, 0, "", ""},  // both cases and every non-ASCII byte: too common
      {"[A-Z][0-9]{4,6}", false, 4, "09", "Aa \n"},  // the digits alone are the rarer run
      {"\\d{6}", false, 6, "09\xD9", "a \n"},
      {"x*[0-9]{8}", false, 8, "5", "xy"},
      {"[^a-z ]{10}", false, 10, "A\t\xE2", "az \n"},
      {"[\\.\\-]{6}", false, 6, ".-", "a"},
      {"\\w", false, 0, "", ""},
      {"\\w+\\s+[A-Z]{12}", false, 12, "Q", "q"},
      {"(?i)[A-Z]{12}", false, 0, "", ""},
      {"[A-Z]{12}|x", false, 0, "", ""},
      {"[[:upper:]]{12}", false, 0, "", ""},
      {"\\p{Lu}{12}", false, 0, "", ""},
      {"é{8}", false, 8, "\xC3\xA9", "e"},
      {"é{8}", true, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + (c.caseInsensitive ? " (i)" : ""));
    const grep_run::RequiredRun run = grep_run::of(c.pattern, c.caseInsensitive);
    EXPECT_EQ(run.length, c.length);
    for (unsigned char b : c.in) EXPECT_TRUE(run.bytes[b]) << int(b);
    for (unsigned char b : c.out) EXPECT_FALSE(run.bytes[b]) << int(b);
  }
}

TEST(GrepRunTest, FindsTheFirstRun) {
  grep_run::RequiredRun run;
  for (char c = 'A'; c <= 'Z'; ++c) run.bytes[static_cast<unsigned char>(c)] = true;
  run.length = 3;
  EXPECT_EQ(run.find("abAB cABCD", 0), 6u);
  EXPECT_EQ(run.find("ABC", 0), 0u);
  EXPECT_EQ(run.find("ABC", 1), std::string_view::npos);
  EXPECT_EQ(run.find("AB\nC", 0), std::string_view::npos);
  EXPECT_EQ(run.find("", 0), std::string_view::npos);
}

// The run never turns away a line the regular expression matches: patterns whose classes Unicode
// semantics widen (case folding, word boundaries next to non-ASCII letters, Unicode digits and spaces)
// against lines built from ASCII and from characters that fold into it or sit next to it.
TEST(GrepRunTest, NeverRejectsALineTheExpressionMatches) {
  const char* patterns[] = {
      "\\b[A-Z]{12,}\\b", "[A-Z]{6}",      "[a-z]{6}",     "\\b[k-s]{5}\\b", "\\d{4}",        "\\s{3}\\w",
      "[^a-z]{6}",        "\\W{4}",        "\\D{5}x",      "[A-Za-z_]{8}",   "ss{3}k{2}",     "\\bK[A-Z]{4}",
      "[0-9a-f]{8}",      ".{10}",         "\\S{9}",       "é[a-z]{3}",      "k{3}",          "[\\-.]{4}",
      "\\w\\w\\w\\w\\w",  "x?[A-Z]{5}y?",  "[A-Z]{2,}\\d+", "^[A-Z]{4}",      "[A-Z]{4}$",     "\\B[a-z]{5}\\B",
  };
  // U+212A Kelvin, U+017F long s, U+00DF sharp s, U+0130 and U+0131 dotted and dotless i, Cyrillic and
  // Greek capitals, Arabic-Indic and full-width digits, no-break and ideographic spaces, a combining mark.
  const std::vector<std::string> pieces = {
      "A",  "K", "k", "S", "s", "Z", "q", "0", "7", " ", "\t", "_", "-", ".", "é", "\xE2\x84\xAA",
      "\xC5\xBF", "\xC3\x9F", "\xC4\xB0", "\xC4\xB1", "\xD0\x96", "\xCE\xA3", "\xD9\xA3", "\xEF\xBC\x95",
      "\xC2\xA0", "\xE3\x80\x80", "\xCC\x81", "x", "y", "\r",
  };
  std::vector<std::string> lines = {
      "ABCDEFGHIJKL",     "\xC3\x80" "ABCDEFGHIJKLMN", "ABCDEFGHIJKLM\xC3\x80", "\xE2\x84\xAA\xE2\x84\xAA\xE2\x84\xAA",
      "\xC5\xBF\xC5\xBFkk", "\xC3\x9F\xC3\x9F\xE2\x84\xAA\xE2\x84\xAA", "\xD9\xA3\xD9\xA3\xD9\xA3\xD9\xA3",
      "\xC2\xA0\xE3\x80\x80 x",
  };
  std::mt19937 random(146);
  for (int i = 0; i < 3000; ++i) {
    std::string line;
    const int length = 1 + static_cast<int>(random() % 16);
    for (int j = 0; j < length; ++j) line += pieces[random() % pieces.size()];
    lines.push_back(line);
  }
  for (const char* pattern : patterns) {
    for (const bool caseInsensitive : {false, true}) {
      auto re = Regex::compile(pattern, RegexOptions{.caseInsensitive = caseInsensitive});
      ASSERT_TRUE(re.has_value()) << pattern;
      const grep_run::RequiredRun run = grep_run::of(pattern, caseInsensitive);
      for (const std::string& line : lines) {
        if (run.length == 0) break;
        auto matched = (*re)->matchesAnywhere(line);
        ASSERT_TRUE(matched.has_value());
        if (*matched) {
          EXPECT_NE(run.find(line, 0), std::string_view::npos)
              << pattern << (caseInsensitive ? " (i)" : "") << " ~ " << line;
        }
      }
    }
  }
}

// Grep with a run: the same lines and numbers as the expression tried on every line.
TEST(GrepRunTest, GrepFindsEveryMatchingLine) {
  test::TempDir dir;
  std::string text, expected = "f.txt:";
  std::mt19937 random(7);
  const char* lines[] = {"nothing here", "ABCDEFGHIJKLMNOP", "x ABCDEFGHIJKL", "\xC3\x80" "ABCDEFGHIJKLM",
                         "ABCDEFGHIJK", "ABCDEFGHIJKL\r", "abcdefghijklmnop", "ABCDEFGHIJKL_"};
  auto re = Regex::compile("\\b[A-Z]{12,}\\b");
  ASSERT_TRUE(re.has_value());
  for (int n = 1; n <= 400; ++n) {
    const std::string line = lines[random() % std::size(lines)];
    text += line + "\n";
    std::string shown = line;
    if (!shown.empty() && shown.back() == '\r') shown.pop_back();
    if (*(*re)->matchesAnywhere(shown)) expected += "\n  " + std::to_string(n) + ": " + shown;
  }
  dir.write("f.txt", text);
  ToolContext context;
  context.cwd = dir.path();
  GrepTool tool;
  const ToolOutput out = tool.run(JSONObject{{"pattern", "\\b[A-Z]{12,}\\b"}}, context, {});
  EXPECT_EQ(out.content, expected);
}

}  // namespace
}  // namespace quv
