/*
 * Checks how the input of an Edit or Write call becomes a short diff, with its label and line
 * numbers. The texts are split into lines, the common head and tail are set aside, and up to two
 * common lines before the change stay as context. Line numbers start from the position named in
 * the tool's output, and paired removed and added lines get the range of characters that changed.
 * Labels use the same counts with a shortened path, so an input refused for a diff has no label
 * either.
 */
#include "core/transcript/edit_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv {
namespace {

using Kind = EditDiff::Kind;
using Line = EditDiff::Line;
using Range = EditDiff::Range;

// The input has no file_path, which a diff does not need but a label does.
std::optional<EditDiff> editOf(std::string oldText, std::string newText, std::optional<std::string> output = {}) {
  return EditDiff::make("Edit", JSONObject{{"old_string", std::move(oldText)}, {"new_string", std::move(newText)}},
                        output);
}

TEST(EditDiffEdit, ContextRemovedAddedAndNumbers) {
  // The number in the output is that of the first line of the old text, so "a" is 10. Removed and
  // added lines are counted separately, each from the old or new side, which is why "x" and "y"
  // are both 11.
  const auto diff = editOf("a\nx\nb", "a\ny\nb", "Replaced 1 occurrence at line 10\nmore");
  ASSERT_TRUE(diff);
  EXPECT_EQ(diff->lines,
            (std::vector<Line>{
                {Kind::context, "a", 10}, {Kind::removed, "x", 11}, {Kind::added, "y", 11}, {Kind::context, "b", 12}}));
  EXPECT_EQ(diff->added, 1);
  EXPECT_EQ(diff->removed, 1);
  EXPECT_EQ(diff->more, 0u);

  const auto five = editOf("p1\np2\np3\nx\ns1", "p1\np2\np3\ny\ns1", "ok at line 5");
  EXPECT_EQ(five->lines, (std::vector<Line>{{Kind::context, "p2", 6},
                                            {Kind::context, "p3", 7},
                                            {Kind::removed, "x", 8},
                                            {Kind::added, "y", 8},
                                            {Kind::context, "s1", 9}}));

  const auto shrink = editOf("x\na", "a");
  EXPECT_EQ(shrink->lines, (std::vector<Line>{{Kind::removed, "x"}, {Kind::context, "a"}}));
  EXPECT_EQ(shrink->added, 0);
  EXPECT_EQ(shrink->removed, 1);

  const auto append = editOf("a\nb\nc", "a\nb\nc\nd\ne");
  EXPECT_EQ(append->lines,
            (std::vector<Line>{{Kind::context, "b"}, {Kind::context, "c"}, {Kind::added, "d"}, {Kind::added, "e"}}));
  EXPECT_EQ(append->removed, 0);

  // Equal texts still give a diff, made of the last two common lines as context and no changes.
  const auto same = editOf("a\nb\nc", "a\nb\nc");
  EXPECT_EQ(same->lines, (std::vector<Line>{{Kind::context, "b"}, {Kind::context, "c"}}));
  EXPECT_EQ(same->added + same->removed, 0);

  // The common tail never reaches into the common head.
  const auto overlap = editOf("a\na", "a\na\na");
  EXPECT_EQ(overlap->lines, (std::vector<Line>{{Kind::context, "a"}, {Kind::context, "a"}, {Kind::added, "a"}}));
  EXPECT_EQ(overlap->added, 1);
}

TEST(EditDiffEdit, ChangeRangesOfPairedLines) {
  // Ranges count characters from zero and leave out their end: "let n = " is 8 characters long, so
  // the digit is {8, 9}.
  const auto diff = editOf("let n = 1", "let n = 2");
  EXPECT_EQ(diff->lines[0].changed, (Range{8, 9}));
  EXPECT_EQ(diff->lines[1].changed, (Range{8, 9}));
  // Characters are grapheme clusters; the shorter side may have an empty range.
  const auto korean = editOf("값은 👨‍👩‍👧 입니다", "값은 👍 입니다");
  EXPECT_EQ(korean->lines[0].changed, (Range{3, 4}));
  EXPECT_EQ(korean->lines[1].changed, (Range{3, 4}));
  // The empty range {1, 1} marks the place in the old line where the "X" was put in.
  const auto inserted = editOf("ab", "aXb");
  EXPECT_EQ(inserted->lines[0].changed, (Range{1, 1}));
  EXPECT_EQ(inserted->lines[1].changed, (Range{1, 2}));
  // Lines that share nothing, and runs of unequal length, get no ranges.
  EXPECT_EQ(editOf("x", "y")->lines[0].changed, std::nullopt);
  // Two removed lines face three added ones, so there is no telling which belong together, even
  // where they share characters.
  const auto unequal = editOf("a1\na2", "b1\nb2\nb3");
  for (const Line& line : unequal->lines) EXPECT_EQ(line.changed, std::nullopt);
  // Two pairs in one run.
  const auto two = editOf("k=1\nv=1", "k=2\nv=3");
  EXPECT_EQ(EditDiff::pairedChanges(two->lines),
            (std::map<std::size_t, Range>{{0, {2, 3}}, {1, {2, 3}}, {2, {2, 3}}, {3, {2, 3}}}));
}

TEST(EditDiffSplit, TrailingBreaksAndCRLF) {
  using Lines = std::vector<std::string>;
  // Empty lines at the end are dropped and those in the middle kept, as they take part in the
  // numbering.
  EXPECT_EQ(EditDiff::split("a\nb\n\n"), (Lines{"a", "b"}));
  EXPECT_EQ(EditDiff::split("a\n\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(EditDiff::split("\n\n"), Lines{});
  EXPECT_EQ(EditDiff::split(""), Lines{});
  // A CR LF pair is one line break and its CR is no part of the line; a lone CR stays in its line.
  EXPECT_EQ(EditDiff::split("a\r\nb\r\n\r\n"), (Lines{"a", "b"}));
  EXPECT_EQ(EditDiff::split("a\r\n\r\nb"), (Lines{"a", "", "b"}));
  EXPECT_EQ(EditDiff::split("a\rb\r"), (Lines{"a\rb\r"}));
  EXPECT_EQ(EditDiff::split("a\n\r\n"), (Lines{"a"}));
  // So a file with CR LF breaks diffs like one with LF breaks.
  EXPECT_EQ(editOf("a\r\nx\r\nb\r\n", "a\r\ny\r\nb\r\n")->lines, editOf("a\nx\nb", "a\ny\nb")->lines);
  // Breaks added only at the end therefore show up as no change.
  EXPECT_EQ(editOf("a", "a\n\n")->lines, (std::vector<Line>{{Kind::context, "a"}}));
}

TEST(EditDiffNumbers, LineOfTheOutput) {
  struct Case {
    std::string output;
    std::optional<std::int64_t> line;
  };
  // The last marker in the first line of the output decides, so the second case gives 7 and not 3
  // or 9. Spaces around the number and a plus sign are accepted; zero, negative numbers and
  // trailing letters give no line.
  for (const Case& c : std::vector<Case>{{"Replaced at line 10", 10},
                                         {"at line 3 and at line  7\t\nat line 9", 7},
                                         {"at line +4", 4},
                                         {"x at line 0", std::nullopt},
                                         {"x at line -2", std::nullopt},
                                         {"x at line 5b", std::nullopt},
                                         {"no marker\nat line 5", std::nullopt},
                                         {"", std::nullopt}}) {
    // The added space makes sure that a marker at the very start of an output also has one before
    // it.
    EXPECT_EQ(EditDiff::lineOf(" " + c.output), c.line) << c.output;
  }
  EXPECT_FALSE(editOf("a", "b", "done")->lines[0].number);
  EXPECT_FALSE(editOf("a", "b")->lines[0].number);
}

TEST(EditDiffMake, WriteCapsAndRefusals) {
  // Every line ends with a break, and the last break must not count as a 31st line.
  std::string thirty;
  for (int i = 1; i <= 30; ++i) thirty += "line " + std::to_string(i) + "\n";
  const JSONValue write = JSONObject{{"file_path", "/w/p/notes.txt"}, {"content", thirty}};
  const auto diff = EditDiff::make("Write", write, std::nullopt);
  ASSERT_TRUE(diff);
  // Twenty lines are kept by default and the other ten are counted in "more". The added count is
  // taken over all 30, so the cap does not change the label.
  ASSERT_EQ(diff->lines.size(), 20u);
  EXPECT_EQ(diff->lines[0], (Line{Kind::added, "line 1", 1}));
  EXPECT_EQ(diff->lines[19], (Line{Kind::added, "line 20", 20}));
  EXPECT_EQ(diff->more, 10u);
  EXPECT_EQ(diff->added, 30);
  EXPECT_EQ(diff->removed, 0);
  // The path is shown relative to the given root, and a count of zero is left out of the label.
  EXPECT_EQ(EditDiff::label("Write", write, "/w/p"), "notes.txt +30");
  // Without a cap (what an approval shows) every line is kept, with the same counts.
  const auto whole = EditDiff::make("Write", write, std::nullopt, SIZE_MAX);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->lines.size(), 30u);
  EXPECT_EQ(whole->more, 0u);
  EXPECT_EQ(whole->added, 30);
  std::string oldText, newText;
  for (int i = 0; i < 25; ++i) {
    oldText += "o" + std::to_string(i) + "\n";
    newText += "n" + std::to_string(i) + "\n";
  }
  const JSONValue big = JSONObject{{"old_string", oldText}, {"new_string", newText}};
  // 25 removed and 25 added lines make 50, of which 20 are kept and 30 are left over.
  EXPECT_EQ(EditDiff::make("Edit", big, std::nullopt)->more, 30u);
  EXPECT_EQ(EditDiff::make("Edit", big, std::nullopt, SIZE_MAX)->lines.size(), 50u);

  // Content of breaks alone gives a diff without lines. It differs from empty content, which is
  // refused below.
  const auto breaks = EditDiff::make("Write", JSONObject{{"content", "\n\n\n"}}, std::nullopt);
  ASSERT_TRUE(breaks);
  EXPECT_TRUE(breaks->lines.empty());
  EXPECT_EQ(breaks->added, 0);

  const JSONValue edit = JSONObject{{"file_path", "/w/p/src/a.txt"}, {"old_string", "a\nb"}, {"new_string", "c"}};
  // The root may end in a slash. The removed count is written with a true minus sign, not a
  // hyphen, so text compared with it must use the same character.
  EXPECT_EQ(EditDiff::label("Edit", edit, "/w/p/"), "src/a.txt +1 −2");
  ToolCard card;
  card.name = "Edit";
  card.input = edit;
  card.output = "ok at line 4";
  // The form that takes a card reads the line number from the card's own output.
  EXPECT_EQ(EditDiff::make(card)->lines[0].number, 4);
  EXPECT_EQ(EditDiff::label(card, std::nullopt), "/w/p/src/a.txt +1 −2");

  // An Edit needs both texts as strings and an old text that is not empty, a Write needs content
  // that is not empty, and other tools have no diff.
  const std::vector<std::pair<std::string, JSONValue>> refused = {
      {"Edit", JSONObject{{"file_path", "a"}, {"old_string", ""}, {"new_string", "x"}}},
      {"Edit", JSONObject{{"file_path", "a"}, {"old_string", "x"}}},
      {"Edit", JSONObject{{"file_path", "a"}, {"old_string", 1}, {"new_string", "x"}}},
      {"Write", JSONObject{{"file_path", "a"}, {"content", ""}}},
      {"Read", JSONObject{{"file_path", "a"}}},
  };
  for (const auto& [tool, input] : refused) {
    EXPECT_EQ(EditDiff::make(tool, input, std::nullopt), std::nullopt) << input.jsonString();
    EXPECT_EQ(EditDiff::label(tool, input, std::nullopt), std::nullopt) << input.jsonString();
  }
  // An empty new text is accepted, unlike an empty old one, because it deletes the old lines.
  EXPECT_EQ(EditDiff::make("Edit", JSONObject{{"old_string", "x"}, {"new_string", ""}}, std::nullopt)->removed, 1);
  // The same input has a diff but no label, since it names no file.
  EXPECT_EQ(EditDiff::label("Edit", JSONObject{{"old_string", "x"}, {"new_string", ""}}, std::nullopt), std::nullopt);
}

TEST(EditDiffPaths, ShortPaths) {
  EXPECT_EQ(EditDiff::shortPath("/w/p/src/a.txt", "/w/p"), "src/a.txt");
  EXPECT_EQ(EditDiff::shortPath("/w/p/src/a.txt", "/w/p/"), "src/a.txt");
  EXPECT_EQ(EditDiff::shortPath("/w/p/src/a.txt", "/other"), "/w/p/src/a.txt");
  // The root has to end at a path separator: "/w/p" is no parent of "/w/pp", though its characters
  // match.
  EXPECT_EQ(EditDiff::shortPath("/w/pp/a.txt", "/w/p"), "/w/pp/a.txt");
  EXPECT_EQ(EditDiff::shortPath("/w/p/a", ""), "/w/p/a");
  // 30 + 1 + 29 characters make 60, the longest path that is shown whole.
  const std::string sixty = std::string(30, 'a') + "/" + std::string(29, 'b');
  EXPECT_EQ(EditDiff::shortPath(sixty, std::nullopt), sixty);
  const std::string sixtyOne = std::string(10, 'a') + "/" + std::string(20, 'b') + "/" + std::string(29, 'c');
  ASSERT_EQ(sixtyOne.size(), 61u);
  // At 61 characters leading directories go as whole parts: without the first ten letters and
  // their slash 50 characters remain, with "…/" in front.
  EXPECT_EQ(EditDiff::shortPath(sixtyOne, std::nullopt), "…/" + std::string(20, 'b') + "/" + std::string(29, 'c'));
  // With no slash to cut at, the last 59 characters are kept, which makes 60 with the ellipsis.
  EXPECT_EQ(EditDiff::shortPath(std::string(61, 'x'), std::nullopt), "…" + std::string(59, 'x'));
  // The only slash is the last character and nothing follows it, so the cut goes by characters
  // here too: 58 letters and the slash are the 59 that stay.
  EXPECT_EQ(EditDiff::shortPath(std::string(60, 'x') + "/", std::nullopt), "…" + std::string(58, 'x') + "/");
}

}  // namespace
}  // namespace quv
