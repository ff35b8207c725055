/*
 * Feeds recorded turns into resume::Rebuilder and compares the message list that finish() hands
 * back with the one a provider should be sent. The order of the calls is the order of the
 * conversation, and finish() is called on an rvalue because it uses up the rebuilder. The tests
 * cover thinking without a signature, compaction, and tool calls still open at the end.
 */
#include "engine/foundation/resume.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

// The tests write their blocks in place; the rebuilder reads any contiguous list of them.
using Blocks = std::vector<Block>;

TEST(Resume, KeepsWhatAProviderCanTakeBack) {
  resume::Rebuilder rebuilder;
  rebuilder.turn(Role::user, Blocks{TextBlock{"hi"}});
  rebuilder.turn(Role::assistant, Blocks{ThinkingBlock{"plan", "sig"}, TextBlock{"hello"}});
  // Without its unsigned thinking this turn has no blocks left, so it gives no message, and
  // neither does the empty user turn after it: four turns become two messages.
  rebuilder.turn(Role::assistant, Blocks{ThinkingBlock{"unsigned", std::nullopt}});
  rebuilder.turn(Role::user, Blocks{});
  auto messages = std::move(rebuilder).finish();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], (Message{Role::user, {TextBlock{"hi"}}}));
  EXPECT_EQ(messages[1], (Message{Role::assistant, {ThinkingBlock{"plan", "sig"}, TextBlock{"hello"}}}));

  // An empty signature is still a signature: "b" with "" stays, while "a" with nullopt goes.
  EXPECT_EQ(resume::requestBlocks(Blocks{ThinkingBlock{"a", std::nullopt}, RedactedThinkingBlock{"r"},
                                   ImageBlock{"image/png", "x"}, ThinkingBlock{"b", ""}}),
            (std::vector<Block>{RedactedThinkingBlock{"r"}, ImageBlock{"image/png", "x"}, ThinkingBlock{"b", ""}}));
}

TEST(Resume, CompactionReplacesEverythingBefore) {
  resume::Rebuilder rebuilder;
  rebuilder.turn(Role::user, Blocks{TextBlock{"old"}});
  rebuilder.turn(Role::assistant, Blocks{TextBlock{"old answer"}});
  // Compacted messages pass the same filter, so the assistant message holding unsigned thinking
  // disappears. The two user messages that then meet are not merged.
  rebuilder.compact(
      {Message{Role::user, {TextBlock{"summary"}}}, Message{Role::assistant, {ThinkingBlock{"x", std::nullopt}}}});
  rebuilder.turn(Role::user, Blocks{TextBlock{"new"}});
  auto messages = std::move(rebuilder).finish();
  EXPECT_EQ(messages, (std::vector<Message>{Message{Role::user, {TextBlock{"summary"}}},
                                            Message{Role::user, {TextBlock{"new"}}}}));

  resume::Rebuilder empty;
  empty.turn(Role::user, Blocks{TextBlock{"gone"}});
  empty.compact({});
  EXPECT_TRUE(std::move(empty).finish().empty());
}

TEST(Resume, ClosesToolCallsOfATrailingAssistantMessageOnly) {
  resume::Rebuilder rebuilder;
  rebuilder.turn(Role::user, Blocks{TextBlock{"go"}});
  rebuilder.turn(Role::assistant, Blocks{ToolUseBlock{"early", "Read", JSONObject{}}});  // never answered, not repaired
  rebuilder.turn(Role::assistant, Blocks{TextBlock{"running two"}, ToolUseBlock{"a", "Bash", JSONObject{}},
                                   ToolUseBlock{"b", "Read", JSONObject{}}});
  auto messages = std::move(rebuilder).finish();
  ASSERT_EQ(messages.size(), 4u);
  // Both open calls are closed in one user message, in call order, which makes three turns into
  // four messages.
  EXPECT_EQ(messages.back(), (Message{Role::user,
                                      {ToolResultBlock{"a", "interrupted before completion", true},
                                       ToolResultBlock{"b", "interrupted before completion", true}}}));

  resume::Rebuilder answered;
  answered.turn(Role::assistant, Blocks{ToolUseBlock{"a", "Bash", JSONObject{}}});
  answered.turn(Role::user, Blocks{ToolResultBlock{"a", "ok", false}});
  EXPECT_EQ(std::move(answered).finish().size(), 2u);

  resume::Rebuilder plain;
  plain.turn(Role::assistant, Blocks{TextBlock{"done"}});
  EXPECT_EQ(std::move(plain).finish().size(), 1u);
}

}  // namespace
}  // namespace quv
