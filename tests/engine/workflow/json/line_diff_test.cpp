// The preview's line difference: walk order, sections from the new text, the listing cap, the size limit,
// line ends, and agreement with the table walked as plain strings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/workflow/json/line_diff.h"

namespace quv::workflow {
namespace {

using Lines = std::vector<std::string>;

// Pins the line difference of two texts by exact results: the counts, the listed lines and the
// names of the sections touched. Hand-made cases cover the order of changes, carriage returns, the
// listing cap and the size limit. After them a plain walk over a table of strings computes the
// expected result for random texts. Line lists become texts by joining with the separator between
// lines only, since one at the end would add an empty line.
std::string joined(const Lines& lines, std::string_view end = "\n") {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += end;
    out += lines[i];
  }
  return out;
}

TEST(LineDiff, WalkOrderSectionsAndCounts) {
  struct Case {
    std::string name;
    std::string old;
    std::string now;
    BodyDiff want;
  };
  // The expected values are lines added, lines removed, changes left off the list, the listed
  // lines and the sections. A section is the last "## " heading passed in the new text, so a
  // removed heading starts none. An empty text still has one empty line, which is why going from
  // empty to x also removes "- ".
  const std::vector<Case> cases = {
      {"equal texts", "a\n## Goal\nb\n", "a\n## Goal\nb\n", {}},
      {"both empty", "", "", {}},
      {"empty to x: the added line first, then the empty old line", "", "x", {1, 1, 0, {"+ x", "- "}, {"(머리말)"}}},
      {"a tie puts the added line first", "a", "b", {1, 1, 0, {"+ b", "- a"}, {"(머리말)"}}},
      {"removing first when it keeps the longer common part", "x\na", "a\ny", {1, 1, 0, {"- x", "+ y"}, {"(머리말)"}}},
      {"two changes under one heading list it once", "# T\n## Goal\na\nb\nc", "# T\n## Goal\nA\nb\nC",
       {2, 2, 0, {"+ A", "- a", "+ C", "- c"}, {"Goal"}}},
      {"a change before the first heading is the preamble", "t\n## Goal\na", "T\n## Goal\nA",
       {2, 2, 0, {"+ T", "- t", "+ A", "- a"}, {"(머리말)", "Goal"}}},
      {"an added heading names its own section", "## A\nx", "## A\nx\n## B\ny", {2, 0, 0, {"+ ## B", "+ y"}, {"B"}}},
      {"a removed heading leaves the section as it was", "## A\nx\n## B\ny", "## A\nx\ny",
       {0, 1, 0, {"- ## B"}, {"A"}}},
      {"a heading is three characters exactly", "##x\na", "##x\nb", {1, 1, 0, {"+ b", "- a"}, {"(머리말)"}}},
      {"a final line feed is one more empty line", "a", "a\n", {1, 0, 0, {"+ "}, {"(머리말)"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(lineDiff(c.old, c.now), c.want) << c.name;
}

TEST(LineDiff, CarriageReturnsEndingLinesAreNotPartOfThem) {
  // Both texts end their lines in CRLF, yet neither the listed lines nor the section name may
  // carry a CR.
  const BodyDiff crlf = lineDiff("# T\r\n## Goal\r\na\r\nb\r\n", "# T\r\n## Goal\r\na\r\nB\r\n");
  EXPECT_EQ(crlf, (BodyDiff{1, 1, 0, {"+ B", "- b"}, {"Goal"}}));
  // The same document with LF ends only differs nowhere; a CR inside a line still counts.
  EXPECT_EQ(lineDiff("a\r\nb\r\n", "a\nb\n"), BodyDiff{});
  EXPECT_EQ(lineDiff("a\rb", "a\rc"), (BodyDiff{1, 1, 0, {"+ a\rc", "- a\rb"}, {"(머리말)"}}));
}

TEST(LineDiff, TwentyLinesAreListedAndTheRestCounted) {
  Lines added;
  for (int i = 0; i < 25; ++i) added.push_back("line " + std::to_string(i));
  // The head is common to both, so all 25 following lines are additions: 20 are listed and 5 go to
  // more.
  const BodyDiff diff = lineDiff("head", "head\n" + joined(added));
  EXPECT_EQ(diff.added, 25);
  EXPECT_EQ(diff.removed, 0);
  EXPECT_EQ(diff.more, 5);
  ASSERT_EQ(diff.lines.size(), 20u);
  EXPECT_EQ(diff.lines.front(), "+ line 0");
  EXPECT_EQ(diff.lines.back(), "+ line 19");
}

TEST(LineDiff, AboveFourMillionPairsOnlyTheCountsAreReported) {
  const auto text = [](int lines, char tag) {
    Lines out;
    for (int i = 0; i < lines; ++i) out.push_back(std::string(1, tag) + std::to_string(i));
    return joined(out);
  };
  // 2001 times 2000 is 4,002,000 pairs, over the limit: every line counts as removed or added, a
  // note replaces the sections, and more stays 0.
  EXPECT_EQ(lineDiff(text(2001, 'a'), text(2000, 'b')), (BodyDiff{2000, 2001, 0, {}, {"(너무 커서 줄 비교 안 함)"}}));
  // 2000 times 2000 is exactly 4,000,000 and still compared. No line is common, so there are 4000
  // changes, and 20 listed leave 3980.
  const BodyDiff compared = lineDiff(text(2000, 'a'), text(2000, 'b'));
  EXPECT_EQ(compared.added, 2000);
  EXPECT_EQ(compared.removed, 2000);
  EXPECT_EQ(compared.lines.size(), 20u);
  EXPECT_EQ(compared.more, 3980);
  EXPECT_EQ(compared.sections, Lines{"(머리말)"});
}

// The walk as described, over the split lines as strings and a table of 64-bit counts.
BodyDiff reference(const Lines& a, const Lines& b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<std::int64_t>> t(n + 1, std::vector<std::int64_t>(m + 1, 0));
  // t[i][j] is the length of the longest common subsequence of a from i on and b from j on.
  // Filling runs backwards because a cell needs its neighbours at i + 1 and j + 1; the extra row
  // and column of zeros stand for a side that has run out.
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) t[i][j] = a[i] == b[j] ? t[i + 1][j + 1] + 1 : std::max(t[i + 1][j], t[i][j + 1]);
  }
  BodyDiff d;
  std::string section;
  std::set<std::string> seen;
  const auto change = [&](std::int64_t& count, const std::string& line) {
    // A section is listed at its first change and not again, so sections come in the order of
    // their changes.
    if (seen.insert(section).second) d.sections.push_back(section.empty() ? "(머리말)" : section);
    ++count;
    if (d.lines.size() < 20) d.lines.push_back(line); else ++d.more;
  };
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      // An unchanged heading must move the section on too, since changes below it belong to it.
      if (b[j].starts_with("## ")) section = b[j].substr(3);
      ++i, ++j;
    } else if (i < n && (j == m || t[i + 1][j] > t[i][j + 1])) {
      // Removal goes first only when it keeps strictly more in common. For x, a against a, y,
      // dropping x leaves a common part of 1 and adding a leaves 0, so x is removed; on a tie the
      // addition goes first.
      change(d.removed, "- " + a[i++]);
    } else {
      // The section is set before the change is recorded, so an added heading is listed under its
      // own name.
      if (b[j].starts_with("## ")) section = b[j].substr(3);
      change(d.added, "+ " + b[j++]);
    }
  }
  return d;
}

TEST(LineDiff, AgreesWithTheWalkOverStringsOnRandomTexts) {
  // With so few different lines, matches and ties are frequent, and the tie rule is tested often.
  const Lines pieces = {"", "a", "b", "## A", "## B", "ab", "é"};
  // The seed is fixed and the numbers are used through % rather than a library distribution, so a
  // failing round can be repeated.
  std::mt19937 random(166);
  const auto text = [&](std::size_t lines) {
    Lines out;
    for (std::size_t k = 0; k < lines; ++k) out.push_back(pieces[random() % pieces.size()]);
    return out;
  };
  // Short texts for the walk's many small cases, longer ones so that rows span several words of the table.
  for (int round = 0; round < 300; ++round) {
    const std::size_t most = round < 250 ? 30 : 300;
    // At least one line, because an empty list would have no lines for the reference while
    // lineDiff reads the empty text as one empty line.
    const Lines a = text(1 + random() % most);
    const Lines b = text(1 + random() % most);
    // Every other round gives the old text CRLF ends. The reference never sees them, so they must
    // leave the result as it is.
    const std::string oldText = joined(a, round % 2 == 0 ? "\n" : "\r\n");
    EXPECT_EQ(lineDiff(oldText, joined(b)), reference(a, b)) << oldText;
  }
}

}  // namespace
}  // namespace quv::workflow
