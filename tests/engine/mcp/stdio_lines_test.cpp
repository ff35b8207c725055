// Cutting standard output into lines: pieces of any size, and the ceiling on one line.
#include "engine/mcp/stdio_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace quv {
namespace {

// Collects the lines from all pieces. The feed stands before "&& ok", so later pieces are still
// handed over after one has failed, and fits ends up true only if every feed succeeded.
std::vector<std::string> feedAll(StdioLines& lines, const std::vector<std::string>& pieces, bool* fits = nullptr) {
  std::vector<std::string> out;
  bool ok = true;
  for (const auto& piece : pieces) ok = lines.feed(piece, [&](std::string_view line) { out.emplace_back(line); }) && ok;
  if (fits) *fits = ok;
  return out;
}

TEST(StdioLines, CutsAtEveryLineFeedWhateverThePieces) {
  // Only the line feed cuts: a carriage return stays in the line, an empty line is delivered, and
  // the unfinished "c" is held back.
  const struct {
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
  } cases[] = {
      {{"a\nb\n"}, {"a", "b"}},
      {{"{\"id\"", ":1", "}\n"}, {"{\"id\":1}"}},
      {{"a", "\n", "\n", "b\r\nc"}, {"a", "", "b\r"}},
      {{"", "x\n", ""}, {"x"}},
      {{"banner\n{}\n{", "}\n"}, {"banner", "{}", "{}"}},
  };
  for (const auto& c : cases) {
    StdioLines lines(1024);
    EXPECT_EQ(feedAll(lines, c.pieces), c.lines);
  }
}

TEST(StdioLines, RefusesALinePastItsCeiling) {
  // The ceiling leaves out the line feed, so "abcd" fits into 4 even when it comes in two pieces.
  StdioLines exact(4);
  bool fits = false;
  EXPECT_EQ(feedAll(exact, {"ab", "cd\n", "wxyz\n"}, &fits), (std::vector<std::string>{"abcd", "wxyz"}));
  EXPECT_TRUE(fits);

  // Two of these never bring the line feed that would end the long line: the excess is reported as
  // soon as it is there.
  for (const std::vector<std::string>& pieces :
       {std::vector<std::string>{"abcde\n"}, {"abc", "de"}, {"ab\nabcde"}, {"abcd", "e\n"}}) {
    StdioLines over(4);
    feedAll(over, pieces, &fits);
    EXPECT_FALSE(fits) << pieces.back();
    // Nothing more is taken once it has overflowed.
    EXPECT_FALSE(over.feed("ok\n", [](std::string_view) { ADD_FAILURE(); }));
    EXPECT_EQ(over.pending(), 0u);
  }
}

}  // namespace
}  // namespace quv
