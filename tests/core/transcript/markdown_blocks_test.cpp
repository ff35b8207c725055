/*
 * Checks how Markdown source is cut into a tree of blocks, mostly by comparing the whole tree with
 * one written out by hand. Small builder functions make the expected blocks, and table-driven
 * cases pass through one helper that calls split and compares. Two tests work a level lower, on
 * lines already separated, to pin the index a list hands back and the repair of broken bytes. The
 * last tests cut a realistic answer at every byte and feed very deep or very large inputs, where
 * finishing at all is part of the check.
 */
#include "core/transcript/markdown_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/text.h"
#include "markdown_print.h"

namespace quv::markdown_blocks {
namespace {

using Blocks = std::vector<MarkdownBlock>;
using Align = MarkdownTable::Align;

MarkdownBlock text(std::string t) { return MarkdownBlock::text(std::move(t)); }
MarkdownBlock heading(int level, std::string t) { return MarkdownBlock::heading(level, std::move(t)); }
MarkdownBlock listOf(std::vector<MarkdownListItem> items) { return MarkdownBlock::list(std::move(items)); }
MarkdownBlock quote(Blocks blocks) { return MarkdownBlock::quote(std::move(blocks)); }
// `closed` tells whether the closing fence was seen; a block that runs to the end of the input is
// expected with false.
MarkdownBlock code(std::string language, std::string body, bool closed) {
  return MarkdownBlock::code({std::move(language), std::move(body), closed});
}
// The marker is the one expected for display, not the one in the source: the second item of "1.
// a\n1. b" is expected with "2.".
MarkdownListItem item(int depth, std::string marker, std::string t) { return {depth, std::move(marker), std::move(t)}; }
// Items written with "-" are expected with this character (U+2022), so the source dash never
// appears in an expected item.
const std::string kBullet = "\u2022";

struct Case {
  std::string name;
  std::string input;
  Blocks expected;
};

// Uses EXPECT, so one failing case does not hide those after it. PrintToString escapes control
// characters, which keeps a stray CR or line feed visible in the failure text.
void expectSplits(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ": " + testing::PrintToString(c.input));
    EXPECT_EQ(split(c.input), c.expected);
  }
}

// A setext underline turns the whole paragraph above it into the heading, with inner lines
// trimmed: "First\n  second  \n===" gives "First\nsecond". It needs three characters, and with no
// paragraph above it "---" is a rule but "===" is text. The ill-formed case splits its literals
// because "\xFFb" would be read as one longer hex escape.
TEST(MarkdownSplit, ParagraphsHeadingsAndRules) {
  expectSplits({
      {"empty", "", {}},
      {"blank lines", "\n  \n\t\n", {}},
      {"paragraph lines join", "one\ntwo\n\nthree", {text("one\ntwo"), text("three")}},
      {"indentation of the first line stays", "  indented\n", {text("  indented")}},
      {"line breaks at the ends go", "\xE2\x80\xA8x\r", {text("x")}},
      {"only a lone CR", "\r", {}},
      {"CR LF is a line feed, a lone CR stays", "a\r\nb\rc", {text("a\nb\rc")}},
      {"setext level 1", "First\n  second  \n===", {heading(1, "First\nsecond")}},
      {"setext level 2", "Title\n---", {heading(2, "Title")}},
      {"two characters are no underline", "Title\n==", {text("Title\n==")}},
      {"dashes alone are a rule", "---", {MarkdownBlock::rule()}},
      {"equals alone are text", "===", {text("===")}},
      {"atx heading ends a paragraph", "text\n## Head ##\nmore", {text("text"), heading(2, "Head"), text("more")}},
      {"rule ends a paragraph", "text\n* * *", {text("text"), MarkdownBlock::rule()}},
      {"ill-formed UTF-8 reads as U+FFFD",
       "a\xFF"
       "b",
       {text("a\xEF\xBF\xBD"
             "b")}},
  });
}

TEST(MarkdownSplit, FencesAndTables) {
  // The row "| 3 |" has one cell for two columns, so the expected row is padded with an empty one.
  // The delimiter cells "---" and ":-:" give leading and center, and their number must match the
  // header's or the lines stay text.
  MarkdownTable table{{"a", "b"}, {Align::leading, Align::center}, {{"1", "2"}, {"3", ""}}};
  expectSplits({
      {"fence ends a paragraph",
       "intro\n```js\nlet x;\n```\nafter",
       {text("intro"), code("js", "let x;", true), text("after")}},
      {"open fence takes every following line",
       "text\n```py\nx = 1\n\n# not a heading\n- nor an item\n",
       {text("text"), code("py", "x = 1\n\n# not a heading\n- nor an item", false)}},
      {"table right under a paragraph",
       "intro\n| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 |\nafter",
       {text("intro"), MarkdownBlock::table(table), text("after")}},
      {"mismatched delimiter row is text", "| a | b |\n|---|---|---|", {text("| a | b |\n|---|---|---|")}},
      {"half-written table", "| a | b |\n|--", {text("| a | b |\n|--")}},
  });
}

// A quote's content is what its lines give once one ">" and an optional space are gone. "> >
// deep\n> shallow" leaves "> deep\nshallow", hence an inner quote followed by text. A line without
// ">" ends the quote rather than continuing its paragraph.
TEST(MarkdownSplit, Quotes) {
  expectSplits({
      {"lines collect into one quote", "> a\n>b\nc", {quote({text("a\nb")}), text("c")}},
      {"blank line makes two quotes", "> a\n\n> b", {quote({text("a")}), quote({text("b")})}},
      {"lone > is an empty quote", ">", {quote({})}},
      {"quote holds a list and a fence",
       "> - x\n>   - y\n> ```sh\n> ls\n> ```",
       {quote({listOf({item(0, kBullet, "x"), item(1, kBullet, "y")}), code("sh", "ls", true)})}},
      {"nested", "> > deep\n> shallow", {quote({quote({text("deep")}), text("shallow")})}},
      {"open fence inside a quote", "> ```\n> a", {quote({code("", "a", false)})}},
  });
}

// Depth counts levels, not spaces: after "- a", an item indented by four spaces and a later one
// indented by two are both at depth 1. Numbers count on from the first of their level, so "7)
// a\n2) b" shows 7) and 8), while a bullet in between restarts the count. After a blank line, only
// an indented line still belongs to the item.
TEST(MarkdownSplit, Lists) {
  expectSplits({
      {"depths 0, 1, 0",
       "- a\n  - b\n- c",
       {listOf({item(0, kBullet, "a"), item(1, kBullet, "b"), item(0, kBullet, "c")})}},
      {"one space stays at depth 0", "- a\n - b", {listOf({item(0, kBullet, "a"), item(0, kBullet, "b")})}},
      {"a shallower item returns to the level it fits",
       "- a\n    - b\n  - c\n- d",
       {listOf({item(0, kBullet, "a"), item(1, kBullet, "b"), item(1, kBullet, "c"), item(0, kBullet, "d")})}},
      {"all ones renumber", "1. a\n1. b\n1. c", {listOf({item(0, "1.", "a"), item(0, "2.", "b"), item(0, "3.", "c")})}},
      {"counting on from the first number", "7) a\n2) b", {listOf({item(0, "7)", "a"), item(0, "8)", "b")})}},
      {"inner list keeps its own count",
       "1. a\n   1. x\n   5. y\n1. b\n   1. z",
       {listOf({item(0, "1.", "a"), item(1, "1.", "x"), item(1, "2.", "y"), item(0, "2.", "b"), item(1, "1.", "z")})}},
      {"a bullet restarts the count",
       "1. a\n- b\n5. c",
       {listOf({item(0, "1.", "a"), item(0, kBullet, "b"), item(0, "5.", "c")})}},
      {"marker ends a paragraph", "Steps:\n1. go", {text("Steps:"), listOf({item(0, "1.", "go")})}},
      {"unindented line continues the item", "- a\nlazy", {listOf({item(0, kBullet, "a\nlazy")})}},
      {"empty item takes its continuation bare", "-\n  text", {listOf({item(0, kBullet, "text")})}},
      {"indented line after a blank stays in the item",
       "- a\n\n  more\n- b",
       {listOf({item(0, kBullet, "a\n\nmore"), item(0, kBullet, "b")})}},
      {"unindented line after a blank ends the list", "- a\n\nmore", {listOf({item(0, kBullet, "a")}), text("more")}},
      {"blank lines between items are consumed",
       "- a\n\n\n- b",
       {listOf({item(0, kBullet, "a"), item(0, kBullet, "b")})}},
      {"trailing blank lines are not the list's", "- a\n\n\n", {listOf({item(0, kBullet, "a")})}},
      {"heading ends the list", "- a\n# H", {listOf({item(0, kBullet, "a")}), heading(1, "H")}},
      {"rule ends the list", "- a\n- - -", {listOf({item(0, kBullet, "a")}), MarkdownBlock::rule()}},
      {"rule after a blank ends the list", "- a\n\n  ***", {listOf({item(0, kBullet, "a")}), MarkdownBlock::rule()}},
      {"fence after a blank ends the list",
       "- a\n\n  ```\n  x\n  ```",
       {listOf({item(0, kBullet, "a")}), code("", "x", true)}},
      {"quote line ends the list", "- a\n> q", {listOf({item(0, kBullet, "a")}), quote({text("q")})}},
      {"table ends the list",
       "- a\n| x | y |\n|---|---|",
       {listOf({item(0, kBullet, "a")}), MarkdownBlock::table({{"x", "y"}, {Align::leading, Align::leading}, {}})}},
      {"kinds share one list",
       "- a\n2) b\n3. c",
       {listOf({item(0, kBullet, "a"), item(0, "2)", "b"), item(0, "3.", "c")})}},
  });
}

TEST(MarkdownSplit, ListIndexesLeaveTrailingBlanksAndOtherBlocks) {
  const std::vector<std::string_view> lines = {"- a", "  b", "", "", "# next"};
  const auto taken = list(lines, 0);
  EXPECT_EQ(taken.value, (std::vector<MarkdownListItem>{item(0, kBullet, "a\nb")}));
  EXPECT_EQ(taken.next, 2u);
  EXPECT_TRUE(startsOtherBlock(lines, 4));
  EXPECT_FALSE(startsOtherBlock(lines, 0));  // list markers do not count
  // An index past the five lines answers false instead of reading out of range.
  EXPECT_FALSE(startsOtherBlock(lines, 9));
}

// Both lines end inside a multi-byte character. Each cut sequence becomes one U+FFFD, even the two
// bytes left of a three-byte character, and the heading is still recognised.
TEST(MarkdownSplit, ParseRepairsIllFormedLines) {
  const std::vector<std::string_view> lines = {"# a\xC3", "\xE2\x82"};
  EXPECT_EQ(parse(lines), (Blocks{heading(1, "a\xEF\xBF\xBD"), text("\xEF\xBF\xBD")}));
}

// An answer as a model writes one: headings, a fence, a table, nested lists, quotes.
const std::string kAnswer =
    "## Plan\n"
    "\n"
    "Here is what changes — *briefly*:\n"
    "\n"
    "1. Read the config\n"
    "   - parse `settings.json`\n"
    "   - keep defaults\n"
    "2. Write the patch\n"
    "\n"
    "```swift\n"
    "let value = try load(\"日本語\")\n"
    "\n"
    "print(value)\n"
    "```\n"
    "\n"
    "| Step | Time |\n"
    "|:-----|-----:|\n"
    "| read | 2 s |\n"
    "| write | 5 s |\n"
    "\n"
    "> **Note:** the old file stays.\n"
    "> > nested remark\n"
    "\n"
    "Done ✅\n";

// Inline markup such as `**Note:**` and backticks stays in the text untouched, since only blocks
// are split here. The blank line inside the fence is kept as code, whereas the one after the last
// list item leaves no trace.
TEST(MarkdownSplit, AWholeAnswer) {
  const MarkdownTable table{{"Step", "Time"}, {Align::leading, Align::trailing}, {{"read", "2 s"}, {"write", "5 s"}}};
  EXPECT_EQ(
      split(kAnswer),
      (Blocks{heading(2, "Plan"), text("Here is what changes — *briefly*:"),
              listOf({item(0, "1.", "Read the config"), item(1, kBullet, "parse `settings.json`"),
                      item(1, kBullet, "keep defaults"), item(0, "2.", "Write the patch")}),
              code("swift", "let value = try load(\"日本語\")\n\nprint(value)", true), MarkdownBlock::table(table),
              quote({text("**Note:** the old file stays."), quote({text("nested remark")})}), text("Done ✅")}));
}

// Every prefix of the answer splits; the code block is open from its fence line until the closing run.
TEST(MarkdownSplit, EveryPrefixOfAStreamingAnswer) {
  // Both offsets count bytes, as do the prefix lengths compared with them below.
  const std::size_t fenceAt = kAnswer.find("```swift");
  const std::size_t closeAt = kAnswer.find("```\n", fenceAt + 3);
  // Runs from the empty prefix to the whole answer. Cutting by bytes also ends some prefixes in
  // the middle of a character, such as one of 日本語.
  for (std::size_t n = 0; n <= kAnswer.size(); ++n) {
    SCOPED_TRACE("prefix of " + std::to_string(n) + " bytes");
    const auto blocks = split(std::string_view(kAnswer).substr(0, n));
    // Points into `blocks`, so it is valid only within this round of the loop. Only top-level
    // blocks are looked at, which is enough because the answer's one fence is not inside a quote.
    const MarkdownCode* found = nullptr;
    for (const auto& block : blocks) {
      if (const auto* c = std::get_if<MarkdownCode>(&block.value)) found = c;
    }
    // With one or two backticks the line is not yet a fence; the third opens the block, before any
    // of the language name has arrived.
    if (n < fenceAt + 3) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      // The third closing backtick is enough to close the block; the line feed after it need not
      // have arrived.
      EXPECT_EQ(found->closed, n >= closeAt + 3);
      // `text::` names the namespace here, not the builder function above, because a name before
      // `::` is looked up without regard to functions.
      EXPECT_TRUE(text::isValidUTF8(found->code));
    }
  }
}

TEST(MarkdownSplit, QuoteNestingStopsAtTheBound) {
  const std::string line = std::string(100, '>') + " deep";
  // Markers beyond the bound stay as plain text: a bound of 10 would leave 90 of the 100. The
  // bound must not exceed 100, or this length would fall below zero.
  Blocks inner{text(std::string(100 - kMaxQuoteDepth, '>') + " deep")};
  // The expected tree is built from the inside out, one quote around the last for each permitted
  // level.
  for (int i = 0; i < kMaxQuoteDepth; ++i) inner = Blocks{quote(std::move(inner))};
  EXPECT_EQ(split(line), inner);
}

// Inputs built to exhaust a recursive parser's stack or make it quadratic; under ASan with the default stack.
TEST(MarkdownSplit, HostileInputsSplitWithinBounds) {
  {
    const auto blocks = split(std::string(100000, '>'));
    const MarkdownBlock* at = &blocks.at(0);
    // Starts at 1 because `at` is already the outermost quote, so the loop ends on the deepest
    // one. Both at() and std::get throw if the nesting is shallower than expected.
    for (int depth = 1; depth < kMaxQuoteDepth; ++depth) at = &std::get<MarkdownBlock::Quote>(at->value).blocks.at(0);
    const auto& innermost = std::get<MarkdownBlock::Quote>(at->value).blocks;
    EXPECT_EQ(innermost, Blocks{text(std::string(100000 - kMaxQuoteDepth, '>'))});
    // Copying and comparing the result are exercised at full nesting too, not just splitting.
    const Blocks copy = blocks;
    EXPECT_EQ(copy, blocks);
  }
  {
    std::string stairs;
    // Line i is indented by 2 * i spaces, which adds up to about 100 MB of input, so repeated
    // scans over earlier lines would show at once.
    for (int i = 0; i < 10000; ++i) stairs += std::string(2 * static_cast<std::size_t>(i), ' ') + "- step\n";
    const auto blocks = split(stairs);
    // ASSERT rather than EXPECT, since the next line indexes the first block without a check.
    ASSERT_EQ(blocks.size(), 1u);
    const auto& items = std::get<MarkdownBlock::List>(blocks[0].value).items;
    ASSERT_EQ(items.size(), 10000u);
    // List depth is a number on a flat item, so unlike quotes it has no bound here: the first item
    // is at 0 and the ten-thousandth at 9999.
    EXPECT_EQ(items.back().depth, 9999);
  }
  {
    // Quotes and lists nested in every way, a megabyte of them.
    std::string document;
    unsigned state = 1;
    while (document.size() < (1u << 20)) {
      // A fixed seed and wrapping unsigned arithmetic give the same document on every run. The
      // first state is 1103527590, which makes a line of 38 ">" characters, two spaces and "1.
      // item".
      state = state * 1103515245u + 12345u;
      const unsigned depth = (state >> 16) % 60;
      document += std::string(depth, '>') + (state & 1 ? " " : "") + std::string((state >> 8) % 12, ' ') +
                  ((state >> 4) % 3 == 0   ? "1. item"
                   : (state >> 4) % 3 == 1 ? "- item"
                                           : "text") +
                  "\n";
      // An occasional blank line separates quotes and lists, so the document is not one unbroken
      // run.
      if ((state >> 12) % 7 == 0) document += "\n";
    }
    const auto blocks = split(document);
    // No structure is compared for this input; the check is that the split finishes and yields
    // blocks.
    EXPECT_FALSE(blocks.empty());
  }
}

}  // namespace
}  // namespace quv::markdown_blocks
