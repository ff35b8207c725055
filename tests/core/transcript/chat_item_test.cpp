/*
 * Checks how a tool card derives its one-line summary, exit code and final status from the tool's
 * name, input and output, and how a chat image gets its line of text. Tables of cases build cards
 * through the shared card() fixture, which takes a name, a status and an optional input. The exit
 * code read from a card's output feeds into the status that finish() sets, so the two tables
 * belong together.
 */
#include "core/transcript/chat_item.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transcript_fixtures.h"

namespace quv {
namespace {

using Status = ToolCard::Status;
using test::card;

TEST(ToolCardSummary, FirstUsableKeyFirstLineCut) {
  struct Case {
    std::string name;
    JSONValue input;
    std::string summary;
  };
  const std::string long130(130, 'x');
  // Empty strings and values that are not strings are skipped, so {"command": "", "path": "src"}
  // gives "src" and a command of 5 gives nothing. Leading breaks are passed over, but a text of
  // breaks alone comes back whole. The cut falls after 120 characters counted as grapheme
  // clusters: 119 letters plus one family emoji make 120, so only the final "b" gives way to the
  // ellipsis.
  const std::vector<Case> cases = {
      {"Bash", JSONObject{{"command", "ls -la\npwd"}, {"path", "src"}}, "ls -la"},
      {"Bash", JSONObject{{"command", "\n\nls\n"}}, "ls"},
      {"Bash", JSONObject{{"command", "\n\n"}}, "\n\n"},
      {"Bash", JSONObject{{"command", ""}, {"path", "src"}}, "src"},
      {"Bash", JSONObject{{"command", 5}}, ""},
      {"Bash", JSONObject{{"command", long130}}, std::string(120, 'x') + "…"},
      {"Read", JSONObject{{"file_path", "/a/b.txt"}, {"pattern", "x"}}, "/a/b.txt"},
      {"Grep", JSONObject{{"pattern", "TODO"}, {"path", "src"}}, "TODO"},
      {"WebSearch", JSONObject{{"query", "icu 72"}, {"url", "u"}}, "icu 72"},
      {"mcp__files__read", JSONObject{{"a", 1}}, R"({"a":1})"},
      {"mcp__files__read", JSONObject{}, ""},
      {"mcp__files__read", JSONArray{1}, ""},
      {"Read", JSONObject{{"a", 1}}, ""},
      {"Bash", JSONObject{{"command", std::string(119, 'a') + "👨‍👩‍👧" + "b"}},
       std::string(119, 'a') + "👨‍👩‍👧" + "…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.input.jsonString());
    EXPECT_EQ(card(c.name, Status::done, c.input).summary(), c.summary);
  }
}

TEST(ToolCardExitCode, LastLineThatIsNoNoteDecides) {
  struct Case {
    std::string output;
    std::optional<std::int64_t> code;
  };
  // Blank lines and sandbox notes at the end are passed over, then the trimmed line must be the
  // marker and nothing else. One sign is accepted, a number too large for 64 bits gives no code,
  // and code 0 counts as none.
  const std::vector<Case> cases = {
      {"build failed\n(exit code 2)", 2},
      {"build failed\n(exit code 2)\n\n", 2},
      {"ok\n(exit code 0)", std::nullopt},
      {"(exit code 2)\n(sandbox failed to start — ran without OS isolation)", 2},
      {"(exit code 2)\n \t[sandbox: possible policy violation in output]\t", 2},
      {"(exit code 2)\nmore", std::nullopt},
      {"(exit code )", std::nullopt},
      {"(exit code x)", std::nullopt},
      {"(exit code -1)", -1},
      {"(exit code +3)", 3},
      {"(exit code +-3)", std::nullopt},
      {"(exit code  3)", std::nullopt},
      {"(exit code 99999999999999999999)", std::nullopt},
      {"  (exit code 127)  ", 127},
      {"out\r\n(exit code 2)", 2},
      {"(sandbox failed to start — ran without OS isolation)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(ToolCard::exitCode(c.output), c.code);
    ToolCard bash = card("Bash", Status::done);
    bash.output = c.output;
    EXPECT_EQ(bash.exitCode(), c.code);
    // The static form reads any text, while the member answers only for Bash: the same output on a
    // Read card gives no code.
    ToolCard read = card("Read", Status::done);
    read.output = c.output;
    EXPECT_EQ(read.exitCode(), std::nullopt);
  }
  EXPECT_EQ(card("Bash", Status::done).exitCode(), std::nullopt);
}

TEST(ToolCardFinish, ErrorFlagAndReportedExitCode) {
  struct Case {
    std::string name;
    std::string output;
    bool isError;
    Status status;
  };
  // Either the error flag or a Bash exit code fails the card. The same "(exit code 1)" in a Read
  // result is ordinary text.
  const std::vector<Case> cases = {
      {"Bash", "(exit code 1)", false, Status::failed},
      {"Bash", "ok", true, Status::failed},
      {"Bash", "ok", false, Status::done},
      {"Read", "(exit code 1)", false, Status::done},
  };
  for (const Case& c : cases) {
    ToolCard finished = card(c.name, Status::running);
    finished.finish(c.output, c.isError);
    EXPECT_EQ(finished.status, c.status) << c.name << " " << c.output;
    EXPECT_EQ(finished.output, c.output);
  }
  // A final card is finished again by a later result.
  ToolCard again = card("Read", Status::failed);
  again.output = "first";
  again.finish("second", false);
  // The earlier failure does not stick, because the status is worked out anew from the second
  // result.
  EXPECT_EQ(again.status, Status::done);
  EXPECT_EQ(again.output, "second");
}

TEST(ToolCardEquality, TimingIsNotCompared) {
  ToolCard a = card("Bash", Status::running, JSONObject{{"command", "ls"}});
  ToolCard b = a;
  // A field added to the equality must not depend on time, or folds of the same events at
  // different moments would stop being equal.
  b.startedAt = test::at(5);
  b.took = 2.5;
  EXPECT_EQ(a, b);
  b.autoNote = "auto 허용: ok";
  EXPECT_NE(a, b);
  // Inputs compare as JSON structures.
  ToolCard c = a;
  c.input = JSONObject{{"command", "ls"}};
  EXPECT_EQ(a, c);
}

TEST(ChatImageTexts, FormatAndLine) {
  EXPECT_EQ((ChatImage{"image/jpeg", "", true}).line(), "모델에 이미지를 보여 줌 (jpeg)");
  EXPECT_EQ((ChatImage{"image/png", "", false}).line(), "이미지 첨부 (png)");
  // The format is whatever follows the first six characters, the length of "image/", whether or
  // not they spell it. A shorter type gives an empty format.
  EXPECT_EQ((ChatImage{"xxxxxxwebp", "", false}).format(), "webp");
  EXPECT_EQ((ChatImage{"img", "", false}).format(), "");
}

}  // namespace
}  // namespace quv
