/*
 * Checks the counters and text helpers that decide when guidance is added to a run's tool output.
 * The two counters keep state between calls on one CallHint, so the order of calls in those tests
 * is part of what they check. The helpers work on text or messages alone: one joins a hint to an
 * output, one classifies a shell command, and one looks for a hint already given.
 */
#include "engine/foundation/call_hint.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

TEST(CallHint, ExplorationGuidanceOnTheFifthExploringShellCallOnly) {
  CallHint hint;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(hint.noteBash(true), std::nullopt);
    EXPECT_EQ(hint.noteBash(false), std::nullopt);  // other commands neither count nor reset
  }
  // The four exploring calls above bring the count to 4, so this one makes it 5. The count goes on
  // to 6 afterwards, but the guidance does not come again.
  auto fifth = hint.noteBash(true);
  ASSERT_TRUE(fifth.has_value());
  EXPECT_EQ(*fifth,
            "(guidance: this run has read or searched files with Bash 5 times. Use Read, Grep and Glob instead — "
            "several side by side in one answer — and do not read again what this run already saw.)");
  EXPECT_EQ(hint.noteBash(true), std::nullopt);
  EXPECT_EQ(hint.explore, 6);
}

TEST(CallHint, OneCallGuidanceOnTheThirdOneCallAnswerInARowOnce) {
  CallHint hint;
  std::vector<bool> due;
  // The 2 breaks the first row after two answers, so the row starts over and index 5 is its third.
  // After that hint, even the fresh row of three ones following the 0 gives nothing.
  for (int calls : {1, 1, 2, 1, 1, 1, 1, 0, 1, 1, 1}) due.push_back(hint.note(calls));
  EXPECT_EQ(due, (std::vector<bool>{false, false, false, false, false, true, false, false, false, false, false}));
}

TEST(CallHint, AppendLeavesOneBlankLineBeforeTheHint) {
  // Only missing line feeds are added: two after "output", one after "a\r\n", none here.
  EXPECT_EQ(CallHint::append("output\n\n", "(guidance: x)"), "output\n\n(guidance: x)");
  EXPECT_EQ(CallHint::append("output", "(guidance: x)"), "output\n\n(guidance: x)");
  EXPECT_EQ(CallHint::append("", "(guidance: x)"), "\n\n(guidance: x)");
  EXPECT_EQ(CallHint::append("\n\n"), "\n\n" + std::string(CallHint::text));
  EXPECT_EQ(CallHint::append("a\r\n"), "a\r\n\n" + std::string(CallHint::text));
}

TEST(CallHint, WhichShellCommandsDriveWorkflowThroughGlab) {
  // For `glab api` the path decides, by whole segment: `issues_statistics` does not count, nor
  // does `issues` after a `;` or a pipe.
  const std::pair<const char*, bool> cases[] = {
      {"glab issue list", true},
      {"glab  mr list --state opened", true},
      {"cd x && glab ci status", true},
      {"glab api projects/1/issues | jq .", true},
      {"glab api projects/:id/merge_requests/4/notes", true},
      {"glab api projects/1/pipeline", true},
      {"glab api projects/1/jobs/9/trace", true},
      {"glab api projects/1/labels", false},
      {"glab api projects/1/labels; echo issues", false},
      {"glab api projects/1/labels | grep issues", false},
      {"glab repo clone x", false},
      {"GLAB issue list", false},
      {"myglab issue list", false},
      {"glab issues", false},
      {"glab api projects/1/issues_statistics", false},
  };
  for (const auto& [command, drives] : cases) EXPECT_EQ(CallHint::drivesWorkflow(command), drives) << command;
}

TEST(CallHint, WorkflowGuidanceIsSeenInTheConversation) {
  // The same text in a plain user message does not count as shown; it must stand in a tool result.
  std::vector<Message> conversation{Message{Role::user, {TextBlock{std::string(CallHint::workflowText)}}}};
  EXPECT_FALSE(CallHint::workflowShown(conversation));
  conversation.push_back(
      Message{Role::user, {ToolResultBlock{"t", CallHint::append("listed", CallHint::workflowText), false}}});
  EXPECT_TRUE(CallHint::workflowShown(conversation));
  EXPECT_EQ(CallHint::workflowTool, "WorkflowIssue");
}

}  // namespace
}  // namespace quv
