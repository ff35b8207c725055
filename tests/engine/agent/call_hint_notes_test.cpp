/*
 * Checks the notes that call_hint_notes::apply appends to tool results: one after many exploring
 * commands, one for glab commands and one after single calls in a row. apply takes a batch of
 * calls with their results and edits those results in place. The CallHint passed along carries
 * state from batch to batch, so tests that span batches reuse one, while the conversation shows
 * which note the model can already see.
 */
#include <gtest/gtest.h>

#include "engine/agent/call_hint_notes.h"
#include "support/fake_tools.h"

namespace quv {
namespace {

ToolCall bash(std::string id, std::string command) { return {std::move(id), "Bash", JSONObject{{"command", command}}}; }

// The run's tools: a shell under the name "Bash" and a lookup.
const ToolsByName& tools() {
  static const ToolsByName byName{
      {"Bash", std::make_shared<test::FakeTool>("Bash", ToolOutput{}, false,
                                                test::ToolFacts{.target = CallTarget::shellCommand})},
      {"Read", std::make_shared<test::FakeTool>("Read")}};
  return byName;
}

std::vector<ToolResultBlock> resultsFor(const std::vector<ToolCall>& calls) {
  std::vector<ToolResultBlock> out;
  // The three trailing newlines make the join visible: with a note, one blank line is left between
  // output and note; without one, the content stays exactly as it was.
  for (const auto& c : calls) out.push_back({c.id, "out\n\n\n", false});
  return out;
}

TEST(CallHints, ExplorationAndWorkflowNotesLandOnTheRightResults) {
  CallHint hint;
  std::vector<ToolCall> calls;
  for (int i = 1; i <= 4; ++i) calls.push_back(bash("c" + std::to_string(i), "cat f" + std::to_string(i) + ".txt"));
  calls.push_back(bash("c5", "grep -rn TODO src"));
  calls.push_back(bash("c6", "glab mr list"));
  calls.push_back(bash("c6b", "glab issue list"));
  // A command that is not a string must be passed over without a note.
  calls.push_back({"c7", "Bash", JSONObject{{"command", 5}}});
  auto results = resultsFor(calls);
  call_hint_notes::apply(hint, calls, tools(), results, true, {});
  // The fourth exploring call is still below the mark. The grep is the fifth, so its result gets
  // the note, with the count 5 in the text.
  EXPECT_EQ(results[3].content, "out\n\n\n");
  EXPECT_EQ(results[4].content, "out\n\n" + CallHint::exploreText(5));
  EXPECT_EQ(results[5].content, "out\n\n" + std::string(CallHint::workflowText));
  EXPECT_EQ(results[6].content, "out\n\n\n");  // one workflow note per batch
  EXPECT_EQ(results[7].content, "out\n\n\n");
  // Neither of these two notes sets added.
  EXPECT_FALSE(hint.added);

  // The next batch: the conversation already shows the workflow note; the exploration note came once.
  const std::vector<Message> conversation{Message{Role::user, {results[5]}}};
  std::vector<ToolCall> more{bash("d1", "cat again.txt"), bash("d2", "glab ci view")};
  auto again = resultsFor(more);
  call_hint_notes::apply(hint, more, tools(), again, true, conversation);
  EXPECT_EQ(again[0].content, "out\n\n\n");
  EXPECT_EQ(again[1].content, "out\n\n\n");
}

TEST(CallHints, WorkflowNoteNeedsTheWorkflowToolsAndALowerCaseGlab) {
  // The columns are the command, whether the workflow tools are offered, and whether a note is
  // expected. In the piped case "pipelines" is an argument of grep, not of glab, so it earns no
  // note.
  for (const auto& [command, offered, expected] : std::vector<std::tuple<std::string, bool, bool>>{
           {"glab issue view 3", false, false},
           {"glab api projects/1/merge_requests", true, true},
           {"glab api projects/1 | grep pipelines", true, false},
           {"glab repo view", true, false},
           {"GLAB issue list", true, false}}) {
    SCOPED_TRACE(command);
    CallHint hint;
    // The Read call makes this a batch of two, which keeps the note for single calls out of the
    // comparison.
    std::vector<ToolCall> calls{bash("a", command), {"b", "Read", JSONObject{}}};
    auto results = resultsFor(calls);
    call_hint_notes::apply(hint, calls, tools(), results, offered, {});
    EXPECT_EQ(results[0].content != "out\n\n\n", expected);
  }
}

TEST(CallHints, ThirdSingleCallAnswerInARowGetsTheNoteOnce) {
  CallHint hint;
  // All the answers share one hint, so the count runs on from batch to batch.
  auto answer = [&](std::vector<ToolCall> calls) {
    auto results = resultsFor(calls);
    call_hint_notes::apply(hint, calls, tools(), results, false, {});
    return results.back().content;
  };
  const ToolCall read{"r", "Read", JSONObject{}};
  // The count goes 1, is reset by the pair, then goes 1, 2, 3. The third single call gets the
  // note, and a fourth gets none.
  EXPECT_EQ(answer({read}), "out\n\n\n");
  EXPECT_EQ(answer({read, read}), "out\n\n\n");  // two calls start the count again
  EXPECT_EQ(answer({read}), "out\n\n\n");
  EXPECT_EQ(answer({read}), "out\n\n\n");
  EXPECT_EQ(answer({read}), "out\n\n" + std::string(CallHint::text));
  EXPECT_EQ(answer({read}), "out\n\n\n");
}

}  // namespace
}  // namespace quv
