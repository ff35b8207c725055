// Folding leaves the events as they were: the live road reads events it does not own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/transcript/chat_transcript.h"
#include "transcript_fixtures.h"

namespace quv {
namespace {

using Status = ToolCard::Status;
using test::at;
using test::cardAt;
using test::kindAt;
using test::kindNames;

EngineEvent assistant(std::vector<Block> blocks) {
  return EngineEvent{EngineEvent::AssistantMessage{Message{Role::assistant, std::move(blocks)}}};
}

// A folded event stays as it was: the same events fold the same way again, into another transcript (a shown
// and a hidden copy of one run), and a card's later events still find it.
TEST(FoldedEvents, FoldingLeavesTheEventAsItWas) {
  const std::vector<EngineEvent> events{
      assistant({TextBlock{"hi"}, ThinkingBlock{"th"}, ToolUseBlock{"c1", "Read", JSONObject{{"file_path", "/a"}}},
                 ToolUseBlock{"c2", "Bash", JSONObject{{"command", "ls"}}}}),
      EngineEvent{EngineEvent::ToolStarted{"c1", "Read", JSONObject{}}},
      EngineEvent{EngineEvent::ToolFinished{"c1", ToolOutput{"one", false, {}}}},
      EngineEvent{EngineEvent::ToolFinished{"c2", ToolOutput{"two", false, {}}}}};
  const std::vector<EngineEvent> copy = events;
  const auto fold = [&] {
    ChatTranscript t;
    for (const EngineEvent& event : events) t.apply(event, at(1));
    return t;
  };
  const ChatTranscript first = fold();
  EXPECT_EQ(events, copy);
  const ChatTranscript second = fold();
  EXPECT_EQ(second, first);
  EXPECT_EQ(kindNames(second.items()), (std::vector<std::string>{"answer", "thinking", "tool", "tool"}));
  EXPECT_EQ(kindAt<ChatItem::Answer>(second, 0).text, "hi");
  EXPECT_EQ(kindAt<ChatItem::Thinking>(second, 1).text, "th");
  EXPECT_EQ(cardAt(second, 2), (ToolCard{"c1", "Read", JSONObject{{"file_path", "/a"}}, Status::done, "one"}));
  EXPECT_EQ(cardAt(second, 3).output, "two");
  EXPECT_EQ(cardAt(second, 3).name, "Bash");
}

// The stored road too: a transcript rebuilt from events the caller keeps leaves them as they were.
TEST(FoldedEvents, RebuildingLeavesTheStoredEventsAsTheyWere) {
  const std::vector<SessionEvent> events{
      SessionEvent::message({Role::assistant, {TextBlock{"hi"}, ToolUseBlock{"c1", "Read", JSONObject{}}}}),
      SessionEvent::message({Role::user, {ToolResultBlock{"c1", "one", false}}})};
  const std::vector<SessionEvent> copy = events;
  const ChatTranscript first(events);
  EXPECT_EQ(events, copy);
  EXPECT_EQ(ChatTranscript(events), first);
  EXPECT_EQ(cardAt(first, 1), (ToolCard{"c1", "Read", JSONObject{}, Status::done, "one"}));
}

}  // namespace
}  // namespace quv
