/*
 * Checks, one line at a time, how the Markdown reader recognises fences, table rows, headings,
 * rules, quotes and list markers. The tests run raw lines through the parsing functions and
 * compare the result, with an empty optional meaning that the line is not of that kind. Functions
 * that span several lines, code and table, take all the lines and a start index, and return the
 * parsed value with the index of the first line they did not use. The cases also fix that a marker
 * followed by a combining accent is not a marker.
 */
#include "core/transcript/markdown_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "markdown_print.h"

namespace quv::markdown_blocks {
namespace {

using Align = MarkdownTable::Align;
using Cells = std::vector<std::string>;

// The marker's own byte stays unchanged in front of the accent, so a plain byte comparison would
// still see a backtick, pipe or space. The cases that use it catch that.
const std::string kAcute = "\xCC\x81";  // combining acute accent: joins the character before it
// White space outside ASCII, two bytes long. It is trimmed around table rows and heading text, but
// it does not count as indent, nor as a gap in a rule or before a quote mark.
const std::string kNbsp = "\xC2\xA0";

TEST(MarkdownLines, FenceOpen) {
  struct Case {
    std::string line;
    std::optional<Fence> expected;
  };
  // The second field counts leading white space characters, so one tab gives 1, not a column
  // width. The third is the first word after the run, which is why "python with more words" yields
  // "python". A backtick in the info string rules out a backtick fence only.
  const std::vector<Case> cases = {
      {"```swift", Fence{"```", 0, "swift"}},
      {"~~~ python with more words", Fence{"~~~", 0, "python"}},
      {"  ````", Fence{"````", 2, ""}},
      {"\t``` js ", Fence{"```", 1, "js"}},
      {"~~~~~ a`b", Fence{"~~~~~", 0, "a`b"}},       // a tilde fence takes any info string
      {"```rust\tx y", Fence{"```", 0, "rust\tx"}},  // words split at spaces only
      {"``", std::nullopt},
      {"```a`b", std::nullopt},
      {"```" + kAcute, std::nullopt},  // the third backtick carries the accent: a run of two
      {"``~", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"a```", std::nullopt},
  };
  for (const auto& c : cases) {
    // PrintToString quotes the line and escapes control characters, so a tab in a failing case can
    // be told from spaces.
    SCOPED_TRACE(testing::PrintToString(c.line));
    EXPECT_EQ(fenceOpen(c.line), c.expected);
  }
}

TEST(MarkdownLines, FenceClosesOnlyOnARunAtLeastAsLongOfTheSameCharacter) {
  const Fence four{"````", 0, ""};
  EXPECT_FALSE(fenceCloses("```", four));
  EXPECT_TRUE(fenceCloses("````", four));
  // Indent and trailing spaces are ignored and five backticks satisfy a fence of four, but in the
  // next case text after the run keeps the fence open.
  EXPECT_TRUE(fenceCloses("      `````  ", four));
  EXPECT_FALSE(fenceCloses("```` x", four));
  EXPECT_FALSE(fenceCloses("~~~~", four));
  EXPECT_FALSE(fenceCloses("", four));
  EXPECT_TRUE(fenceCloses("~~~", Fence{"~~~", 0, ""}));
  EXPECT_FALSE(fenceCloses("```", Fence{"~~~", 0, ""}));
}

TEST(MarkdownLines, DropIndentRemovesAtMostTheCount) {
  EXPECT_EQ(dropIndent("    a", 2), "  a");
  EXPECT_EQ(dropIndent(" a", 2), "a");
  // The count is in characters, a tab being one: of tab, space, tab, the first two go and the last
  // tab stays.
  EXPECT_EQ(dropIndent("\t \ta", 2), "\ta");
  EXPECT_EQ(dropIndent("a", 5), "a");
  EXPECT_EQ(dropIndent(" " + kAcute + "a", 1), " " + kAcute + "a");  // not a space: it carries the accent
  EXPECT_EQ(dropIndent(kNbsp + "a", 1), kNbsp + "a");                // only spaces and tabs
}

TEST(MarkdownLines, CodeBlocks) {
  struct Case {
    std::string name;
    // The views point at string literals, which live as long as the program, so copying a Case
    // leaves them valid.
    std::vector<std::string_view> lines;
    MarkdownCode expected;
    std::size_t next;
  };
  // Content lines are joined by newlines with none added at the end. The unclosed "py" block holds
  // "x = 1" and two empty lines: one empty line is dropped, and joining the other gives "x = 1\n".
  // An indented fence takes up to its own indent off each content line, so "    a" under an indent
  // of 2 becomes "  a".
  const std::vector<Case> cases = {
      {"closed", {"```c", "int x;", "```", "after"}, {"c", "int x;", true}, 3},
      {"indented fence strips its indent",
       {"  ```", "    a", " b", "\tc", "d", "  ```"},
       {"", "  a\nb\nc\nd", true},
       6},
      {"shorter run does not close", {"````", "```", "x", "  ````"}, {"", "```\nx", true}, 4},
      {"tilde line keeps a backtick fence open", {"```", "~~~"}, {"", "~~~", false}, 2},
      {"unclosed drops one final empty line", {"```py", "x = 1", "", ""}, {"py", "x = 1\n", false}, 4},
      {"unclosed keeps inner empty lines", {"```", "a", "", "b"}, {"", "a\n\nb", false}, 4},
      {"nothing after the fence", {"```"}, {"", "", false}, 1},
      {"empty closed block", {"```", "```"}, {"", "", true}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fence = fenceOpen(c.lines[0]);
    ASSERT_TRUE(fence);
    // The index is that of the opening fence itself, and the closing fence counts as used: with
    // the closer at index 2, next is 3.
    const auto taken = code(c.lines, 0, *fence);
    EXPECT_EQ(taken.value, c.expected);
    EXPECT_EQ(taken.next, c.next);
  }
}

TEST(MarkdownLines, TableCells) {
  struct Case {
    std::string line;
    std::optional<Cells> expected;
  };
  // Outer white space goes first, then one empty cell at either end. "| a |  |" splits into an
  // empty cell, "a", a blank cell and an empty cell, which leaves "a" and "". A line without an
  // unescaped pipe is no row at all.
  const std::vector<Case> cases = {
      {"| a | b |", Cells{"a", "b"}},
      {"a | b", Cells{"a", "b"}},
      {"  |a|  ", Cells{"a"}},
      {"|a", Cells{"a"}},
      {"a|", Cells{"a"}},
      {"| a |  |", Cells{"a", ""}},  // only the one trailing empty cell goes
      {"|", std::nullopt},
      {"", std::nullopt},
      {"no pipes", std::nullopt},
      {"a \\| b", std::nullopt},  // an escaped pipe is no separator
      {"a \\| b | c", Cells{"a | b", "c"}},
      {"\\x | \\\\| y", Cells{"\\x", "\\\\", "y"}},  // other escapes keep their backslash; "\\" escapes itself
      {"a | b\\", Cells{"a", "b\\"}},                // a final backslash stays
      {"a |" + kAcute + " b", std::nullopt},         // the pipe carries an accent
      {kNbsp + "| x |" + kNbsp, Cells{"x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    EXPECT_EQ(cells(c.line), c.expected);
  }
}

TEST(MarkdownLines, DelimiterRows) {
  using Aligns = std::vector<Align>;
  struct Case {
    std::string line;
    std::optional<Aligns> expected;
  };
  // Each cell needs at least one dash, and a colon on the left alone means the same as no colon. A
  // bare "---" has no pipe and is refused, so it stays free to be a rule or a heading underline.
  const std::vector<Case> cases = {
      {"|---|:--:|--:|", Aligns{Align::leading, Align::center, Align::trailing}},
      {"| :-- | - |", Aligns{Align::leading, Align::leading}},
      {"---|---", Aligns{Align::leading, Align::leading}},
      {"|:|", std::nullopt},
      {"|::|", std::nullopt},
      {"|--|:|", std::nullopt},
      {"|-x-|", std::nullopt},
      {"| - - |", std::nullopt},
      {"---", std::nullopt},
      {"a|b", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(delimiter(c.line), c.expected);
  }
}

TEST(MarkdownLines, Tables) {
  // The header fixes the width at two: "extra" is dropped and the row "b" is filled with an empty
  // cell. The line without a pipe at index 5 ends the table, so the row after it is not picked up.
  const std::vector<std::string_view> lines = {"| name | kind |", "|:-----|-----:|", "| a | x | extra |", "| b |",
                                               "|c|d|",           "plain line",      "| e | f |"};
  const auto found = table(lines, 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->value,
            (MarkdownTable{{"name", "kind"}, {Align::leading, Align::trailing}, {{"a", "x"}, {"b", ""}, {"c", "d"}}}));
  EXPECT_EQ(found->next, 5u);

  // Header and delimiter row must have the same number of cells; here it is two against three.
  const std::vector<std::string_view> ragged = {"| a | b |", "|---|---|---|", "| 1 | 2 |"};
  EXPECT_FALSE(table(ragged, 0));
  const std::vector<std::string_view> headerOnly = {"| a | b |"};
  EXPECT_FALSE(table(headerOnly, 0));
  const std::vector<std::string_view> noRows = {"a | b", "--|--"};
  const auto bare = table(noRows, 0);
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->value.rows.empty());
  EXPECT_EQ(bare->next, 2u);
}

TEST(MarkdownLines, AtxHeadings) {
  using Heading = MarkdownBlock::Heading;
  struct Case {
    std::string line;
    std::optional<Heading> expected;
  };
  // At most three spaces may come before the run, and one to six marks must be followed by a
  // space, a tab or the end of the line. A closing run is removed only when it stands apart, so "#
  // C#" keeps its last mark while "## ##" ends up with empty text.
  const std::vector<Case> cases = {
      {"   ### Title ###", Heading{3, "Title"}},
      {"# Title", Heading{1, "Title"}},
      {"###### six", Heading{6, "six"}},
      {"#", Heading{1, ""}},
      {"## ##", Heading{2, ""}},
      {"#\tTabbed", Heading{1, "Tabbed"}},
      {"# C#", Heading{1, "C#"}},
      {"# a #b", Heading{1, "a #b"}},
      {"# a\t#", Heading{1, "a\t#"}},  // the closing run needs a space before it
      {"# " + kNbsp + "wide" + kNbsp, Heading{1, "wide"}},
      {"    # four spaces", std::nullopt},
      {"\t# tab", std::nullopt},
      {"####### seven", std::nullopt},
      {"#hashtag", std::nullopt},
      {"# " + kAcute + "x", std::nullopt},  // the space carries the accent
      {"#" + kAcute + " x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    EXPECT_EQ(heading(c.line), c.expected);
  }
}

TEST(MarkdownLines, ThematicRules) {
  for (const std::string& rule :
       std::vector<std::string>{"***", "* * *", "---", "   ___   ", "\t-\t-\t-", "----------"}) {
    EXPECT_TRUE(isRule(rule)) << rule;
  }
  // Near misses: a wrong character, too few marks, mixed marks, other text, an accented space and
  // a trailing no-break space.
  for (const std::string& other :
       std::vector<std::string>{"===", "--", "- * -", "-- a", "", "- - " + kAcute + "-", "__ _" + kNbsp}) {
    EXPECT_FALSE(isRule(other)) << other;
  }
}

TEST(MarkdownLines, QuoteLines) {
  struct Case {
    std::string line;
    std::optional<std::string> expected;
  };
  // At most one space after the mark is removed, so "  >  two" keeps one. An inner mark is left in
  // the text, which lets nested quotes be taken off one level at a time.
  const std::vector<Case> cases = {
      {"> word", "word"},
      {">word", "word"},
      {">", ""},
      {"  >  two", " two"},
      {"\t>x", "x"},
      {">> inner", "> inner"},
      {"x > y", std::nullopt},
      {">" + kAcute + " x", std::nullopt},
      {kNbsp + ">", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    const auto quoted = quoteLine(c.line);
    EXPECT_EQ(quoted ? std::optional<std::string>(std::string(*quoted)) : std::nullopt, c.expected);
  }
}

TEST(MarkdownLines, ListMarkers) {
  struct Case {
    std::string line;
    std::optional<ListMarker> expected;
  };
  // A marker needs a space, a tab or the end of the line after it. Numbers stop at nine digits,
  // whose largest value, 999999999, fits a 32-bit int, and leading zeros vanish: "007." is 7.
  const std::vector<Case> cases = {
      {"- item", ListMarker{0, std::nullopt, "-", "item"}},
      {"  * item  ", ListMarker{2, std::nullopt, "*", "item"}},
      {"+\ttabbed", ListMarker{0, std::nullopt, "+", "tabbed"}},
      {"-", ListMarker{0, std::nullopt, "-", ""}},
      {"12. word", ListMarker{0, 12, ".", "word"}},
      {"3) x", ListMarker{0, 3, ")", "x"}},
      {"007. x", ListMarker{0, 7, ".", "x"}},
      {"123456789. nine digits", ListMarker{0, 123456789, ".", "nine digits"}},
      {" \t1.", ListMarker{2, 1, ".", ""}},
      {"1234567890. ten digits", std::nullopt},
      {"-x", std::nullopt},
      {"1.x", std::nullopt},
      {"1:", std::nullopt},
      {"1", std::nullopt},
      {"\xD9\xA3. other script", std::nullopt},  // ARABIC-INDIC DIGIT THREE
      {"1." + kAcute + " x", std::nullopt},
      {"-" + kAcute, std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    EXPECT_EQ(listMarker(c.line), c.expected);
  }
}

TEST(MarkdownLines, HeadingScale) {
  EXPECT_EQ(headingScale(1), 1.5);
  EXPECT_EQ(headingScale(2), 1.3);
  EXPECT_EQ(headingScale(3), 1.15);
  // Levels without a larger size of their own, including ones no heading can have, fall back to
  // 1.0.
  for (int other : {0, 4, 6, 7, -1}) EXPECT_EQ(headingScale(other), 1.0) << other;
}

}  // namespace
}  // namespace quv::markdown_blocks
