// A transcript written out to a spill and read back is the same transcript, whatever it holds; a spill cut
// short reads back as nothing; edits made while parked land as if made in memory; and what a transcript holds
// is counted by kind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/transcript/chat_transcript_codec.h"
#include "core/transcript/parked_transcript.h"
#include "core/transcript/transcript_holding.h"
#include "core/transcript/transcript_spill.h"
#include "support/temp_dir.h"
#include "transcript_fixtures.h"

namespace quv {
namespace {

using test::at;

// Every kind of item, stored and live: a thinking period still open, a streaming answer, an unfinished card
// waiting for approval, a finished shell card, images from the user and from a tool, numbers and nesting in a
// tool's input, and texts with NUL bytes and non-ASCII characters.
ChatTranscript everything(Clock& clock) {
  const std::vector<SessionEvent> stored = {
      SessionEvent::message({Role::user, {TextBlock{"look at this"}, ImageBlock{"image/png", "iVBORw0KGgo="}}}),
      SessionEvent::message({Role::assistant,
                             {ThinkingBlock{"thinking about 파일", "sig"}, TextBlock{"I'll read it"},
                              ToolUseBlock{"toolu_1", "Read",
                                           JSONObject{{"file_path", "/a b/c.cpp"},
                                                      {"limit", 200},
                                                      {"ratio", 0.1},
                                                      {"flags", JSONArray{true, nullptr, "x"}}}}}}),
      SessionEvent::message({Role::user, {ToolResultBlock{"toolu_1", std::string("line\0one\n", 9), false}}}),
  };
  ChatTranscript t(stored, clock);
  t.addNotice("a notice");
  t.addShell("ls", std::string("a\nb"), false);
  t.addPrompt("again", {}, {"attached block"});
  t.apply(EngineEvent{EngineEvent::ThinkingDelta{"hmm"}}, at(10));
  t.apply(EngineEvent{EngineEvent::ToolStarted{"toolu_2", "Bash", JSONObject{{"command", "make"}}}}, at(11));
  t.markWaiting("toolu_2", true, at(12));
  t.apply(EngineEvent{EngineEvent::TextDelta{"still going"}}, at(13));
  return t;
}

std::filesystem::path folderOf(const test::TempDir& dir) { return dir.path(); }

TEST(TranscriptCodec, ReadsBackEveryKindOfItemAndTheFoldState) {
  test::TempDir dir;
  ManualClock clock;
  for (const ChatTranscript& original : {ChatTranscript(clock), everything(clock)}) {
    auto spill = TranscriptSpill::make(folderOf(dir));
    ASSERT_TRUE(spill);
    ASSERT_TRUE(ChatTranscriptCodec::write(original, *spill));
    std::optional<ChatTranscript> back = ChatTranscriptCodec::read(*spill, clock);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, original);
    EXPECT_EQ(back->thinkingSeconds(), original.thinkingSeconds());
    // The live fold goes on the same from both: the open thinking period, the waiting card and the streaming
    // answer are where they were.
    ChatTranscript live = original;
    for (ChatTranscript* t : {&live, &*back}) {
      t->apply(EngineEvent{EngineEvent::ToolFinished{"toolu_2", ToolOutput{"built", false, {}}}}, at(20));
      t->addShell("pwd", std::nullopt, false);
      RunResult result;
      result.numTurns = 3;
      t->apply(EngineEvent{EngineEvent::Result{result}}, at(21));
    }
    EXPECT_EQ(*back, live);
    // Read again, from the first byte.
    EXPECT_EQ(ChatTranscriptCodec::read(*spill, clock), original);
  }
  // The spill leaves no name behind in its folder.
  EXPECT_TRUE(test::namesIn(folderOf(dir)).empty());
}

TEST(TranscriptCodec, ASpillCutShortOrMissingReadsBackAsNothing) {
  test::TempDir dir;
  ManualClock clock;
  const ChatTranscript original = everything(clock);
  auto whole = TranscriptSpill::make(folderOf(dir));
  ASSERT_TRUE(whole && ChatTranscriptCodec::write(original, *whole));
  // Cut at every length from empty to one byte short: each reads back as nothing, never as a wrong transcript.
  std::string bytes;
  whole->rewind();
  ASSERT_TRUE(whole->take(static_cast<std::size_t>(whole->size()), bytes));
  for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 7) {
    auto part = TranscriptSpill::make(folderOf(dir));
    ASSERT_TRUE(part && part->put(std::string_view(bytes).substr(0, cut)) && part->flush());
    EXPECT_FALSE(ChatTranscriptCodec::read(*part, clock)) << cut;
  }
  EXPECT_FALSE(TranscriptSpill::make(folderOf(dir) / "missing"));
}

TEST(TranscriptSpill, ReadsBackPiecesOfAnySizeInOrder) {
  test::TempDir dir;
  auto spill = TranscriptSpill::make(folderOf(dir));
  ASSERT_TRUE(spill);
  const std::string large(3u << 20, 'x');
  ASSERT_TRUE(spill->put("ab") && spill->put(large) && spill->put("cd") && spill->flush());
  EXPECT_EQ(spill->size(), large.size() + 4);
  spill->rewind();
  std::string got;
  ASSERT_TRUE(spill->take(2, got));
  EXPECT_EQ(got, "ab");
  ASSERT_TRUE(spill->take(large.size(), got));
  EXPECT_EQ(got, large);
  ASSERT_TRUE(spill->take(2, got));
  EXPECT_EQ(got, "cd");
  EXPECT_FALSE(spill->take(1, got));  // past the end
  EXPECT_FALSE(spill->put("more"));   // read, no longer written
}

TEST(ParkedTranscript, EditsMadeWhileParkedLandAsInMemoryAlsoAcrossAFold) {
  test::TempDir dir;
  ManualClock clock;
  const ChatTranscript original = everything(clock);
  ChatTranscript memory = original;
  auto parked = ParkedTranscript::park(original, folderOf(dir));
  ASSERT_TRUE(parked);
  const auto spilled = parked->spilledBytes();
  EXPECT_GT(spilled, 0u);
  // More edits than a fold takes: the waiting ones are applied and written out once they reach it.
  for (std::size_t i = 0; i < ParkedTranscript::foldAfter + 3; ++i) {
    const auto edit = [i](ChatTranscript& t) { t.addNotice("edit " + std::to_string(i)); };
    edit(memory);
    ASSERT_TRUE(parked->edit(edit, clock));
  }
  EXPECT_EQ(parked->waitingEdits(), 3u);
  EXPECT_GT(parked->spilledBytes(), spilled);
  EXPECT_EQ(parked->take(clock), memory);
  EXPECT_EQ(parked->waitingEdits(), 0u);

  // A copy shares the spill; each takes its own edits.
  auto shared = ParkedTranscript::park(original, folderOf(dir));
  ASSERT_TRUE(shared);
  ParkedTranscript copy = *shared;
  ASSERT_TRUE(copy.edit([](ChatTranscript& t) { t.addNotice("only the copy"); }, clock));
  EXPECT_EQ(shared->take(clock), original);
  ChatTranscript withNotice = original;
  withNotice.addNotice("only the copy");
  EXPECT_EQ(copy.take(clock), withNotice);
}

TEST(TranscriptHolding, CountsTheBytesOfEachKind) {
  ManualClock clock;
  const TranscriptHolding held = TranscriptHolding::of(everything(clock));
  EXPECT_EQ(held.items, everything(clock).items().size());
  EXPECT_EQ(held.toolOutputBytes, 9u + 3u);                       // the read's output, the shell's
  EXPECT_EQ(held.thinkingBytes, std::string("thinking about 파일hmm").size());
  EXPECT_EQ(held.imageBytes, std::string("iVBORw0KGgo=").size());
  EXPECT_GT(held.textBytes, 0u);
  EXPECT_EQ(TranscriptHolding::of(ChatTranscript(clock)), TranscriptHolding{});
}

}  // namespace
}  // namespace quv
