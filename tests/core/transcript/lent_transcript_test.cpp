// A transcript that lends its items to its spill is the same transcript: every item read back whole is the one
// it lent, the segments the chat makes of it are the same, edits to lent items land as on the whole transcript,
// and written out again it is the whole transcript; items made later are lent to a spill of their own. What it
// keeps in memory of the items lent is their light form only.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/transcript/chat_display.h"
#include "core/transcript/chat_transcript_codec.h"
#include "core/transcript/chat_window.h"
#include "core/transcript/lending_fold.h"
#include "core/transcript/parked_transcript.h"
#include "core/transcript/transcript_holding.h"
#include "support/temp_dir.h"
#include "transcript_fixtures.h"

namespace quv {
namespace {

using test::at;

// `turns` user turns, each with a long prompt, thinking, an answer, grouped and single tool calls with output,
// an image from a tool and a run's end; short texts between them.
std::vector<SessionEvent> eventsOf(int turns) {
  std::vector<SessionEvent> events;
  for (int turn = 0; turn < turns; ++turn) {
    const std::string n = std::to_string(turn);
    events.push_back(SessionEvent::message({Role::user, {TextBlock{"question " + n + std::string(300, 'q')}}}));
    events.push_back(SessionEvent::message(
        {Role::assistant,
         {ThinkingBlock{"thinking " + n, std::nullopt}, TextBlock{"short " + n},
          ToolUseBlock{"r" + n, "Read", JSONObject{{"file_path", "/f" + n}}},
          ToolUseBlock{"g" + n, "Grep", JSONObject{{"pattern", "p" + n}}},
          ToolUseBlock{"e" + n, "Edit", JSONObject{{"file_path", "/e" + n}, {"old_string", std::string(500, 'o')}}}}}));
    events.push_back(SessionEvent::message({Role::user,
                                            {ToolResultBlock{"r" + n, std::string(2000, 'a' + turn % 26), false},
                                             ToolResultBlock{"g" + n, "found", false},
                                             ToolResultBlock{"e" + n, "edit failed", true},
                                             ImageBlock{"image/png", "iVBORw0KGgo" + n}}}));
    events.push_back(SessionEvent::message({Role::assistant, {TextBlock{"done " + n + std::string(400, 'd')}}}));
    SessionEvent end;
    end.type = SessionEvent::Kind::result;
    end.result = RunResult{};
    events.push_back(std::move(end));
  }
  return events;
}

ChatTranscript turnsOf(int turns, Clock& clock) { return ChatTranscript(eventsOf(turns), clock); }

TranscriptHolding holdingBefore(const ChatTranscript& transcript, std::int64_t turns) {
  return TranscriptHolding::of(std::span(transcript.items()).first(chat_window::firstItem(transcript.items(), turns)));
}

void expectWholeAsOriginal(const ChatTranscript& lent, const ChatTranscript& original) {
  ASSERT_EQ(lent.items().size(), original.items().size());
  for (std::size_t i = 0; i < lent.items().size(); ++i) EXPECT_EQ(lent.whole(i), original.items()[i]) << i;
  EXPECT_EQ(lent, original);
  for (const bool running : {false, true}) {
    EXPECT_EQ(chat_display::spans(lent.items(), running), chat_display::spans(original.items(), running));
  }
}

TEST(LentTranscript, ParkedLendingKeepsTheNewestTurnsWholeAndEverythingReadsBackTheSame) {
  test::TempDir dir;
  ManualClock clock;
  const ChatTranscript original = turnsOf(30, clock);
  ChatTranscript lent = original;
  std::optional<ParkedTranscript> parked = ParkedTranscript::parkLending(lent, dir.path(), 20);
  ASSERT_TRUE(parked);
  expectWholeAsOriginal(lent, original);

  const std::size_t from = chat_window::firstItem(lent.items(), 20);
  ASSERT_GT(from, 0u);
  for (std::size_t i = from; i < lent.items().size(); ++i) EXPECT_EQ(lent.items()[i], original.items()[i]) << i;
  // Before the newest twenty turns only light items and short texts stay in memory.
  const TranscriptHolding before = TranscriptHolding::of(std::span(lent.items()).first(from));
  EXPECT_EQ(before.toolOutputBytes, 0u);
  EXPECT_EQ(before.thinkingBytes, 0u);
  EXPECT_EQ(before.imageBytes, 0u);
  EXPECT_LT(before.textBytes, 10u * 20u);
  EXPECT_GT(lent.lentCount(), 10u * 6u);

  // Taken back from the spill, lending, and plainly: the same transcript.
  std::optional<ChatTranscript> taken = parked->takeLending(clock, 20);
  ASSERT_TRUE(taken);
  expectWholeAsOriginal(*taken, original);
  EXPECT_EQ(TranscriptHolding::of(*taken), TranscriptHolding::of(lent));
  EXPECT_EQ(parked->take(clock), original);

  // Written out whole to another spill from the lent copy.
  auto other = TranscriptSpill::make(dir.path());
  ASSERT_TRUE(other);
  ASSERT_TRUE(ChatTranscriptCodec::write(lent, *other));
  EXPECT_EQ(ChatTranscriptCodec::read(*other, clock), original);
}

TEST(LentTranscript, KeepingMoreOrFewerTurnsWholeAndEditsOfLentItemsChangeNothingShown) {
  test::TempDir dir;
  ManualClock clock;
  ChatTranscript original = turnsOf(50, clock);
  ChatTranscript lent = original;
  ASSERT_TRUE(ParkedTranscript::parkLending(lent, dir.path(), 20));
  const std::size_t lentAt20 = lent.lentCount();

  // Forty turns whole: read back; twenty again: lent again; all of them: nothing lent.
  ASSERT_TRUE(lent.keepWhole(chat_window::firstItem(lent.items(), 40)));
  EXPECT_LT(lent.lentCount(), lentAt20);
  for (std::size_t i = chat_window::firstItem(lent.items(), 40); i < lent.items().size(); ++i) {
    EXPECT_EQ(lent.items()[i], original.items()[i]) << i;
  }
  ASSERT_TRUE(lent.keepWhole(chat_window::firstItem(lent.items(), 20)));
  EXPECT_EQ(lent.lentCount(), lentAt20);
  expectWholeAsOriginal(lent, original);

  // Edits that reach lent items: a late result for an old call, an approval mark on it and a notice.
  const auto edit = [](ChatTranscript& t) {
    t.apply(EngineEvent{EngineEvent::ToolFinished{"r1", ToolOutput{"late output", false, {}}}}, at(5));
    t.markWaiting("g2", false, at(6));
    t.addNotice("a notice " + std::string(300, 'n'));
  };
  edit(original);
  edit(lent);
  expectWholeAsOriginal(lent, original);
  // The changed card was read back whole by the change, and stays whole.
  const auto r1 = std::ranges::find_if(lent.items(), [](const ChatItem& item) { return item.card() && item.card()->id == "r1"; });
  ASSERT_NE(r1, lent.items().end());
  EXPECT_EQ(r1->card()->output, "late output");
  EXPECT_EQ(r1->card()->input, (JSONObject{{"file_path", "/f1"}}));

  // Turns made since it was written out, once they come before the newest twenty, are lent too when a folder
  // for their own spill is given, the changed card among them.
  const auto live = [](ChatTranscript& t) {
    for (int turn = 0; turn < 25; ++turn) {
      const std::string n = std::to_string(turn);
      t.addPrompt("live " + n + std::string(300, 'l'), {}, {});
      t.addShell("ls " + n, std::string(1000, 's'), false);
      t.apply(EngineEvent{EngineEvent::ThinkingDelta{"live thought " + n}}, at(7));
      t.apply(EngineEvent{EngineEvent::Result{RunResult{}}}, at(8));
    }
  };
  live(original);
  live(lent);
  const std::size_t from = chat_window::firstItem(lent.items(), 20);
  EXPECT_GT(TranscriptHolding::of(std::span(lent.items()).first(from)).toolOutputBytes, 0u);
  const std::size_t before = lent.lentCount();
  ASSERT_TRUE(lent.keepWhole(from, &dir.path()));
  const TranscriptHolding kept = TranscriptHolding::of(std::span(lent.items()).first(from));
  EXPECT_EQ(kept.toolOutputBytes, 0u);
  EXPECT_EQ(kept.thinkingBytes, 0u);
  EXPECT_EQ(kept.imageBytes, 0u);
  EXPECT_GT(lent.lentCount(), before + 5u * 3u);
  expectWholeAsOriginal(lent, original);
  // Written out whole, and read back whole again.
  auto other = TranscriptSpill::make(dir.path());
  ASSERT_TRUE(other);
  ASSERT_TRUE(ChatTranscriptCodec::write(lent, *other));
  EXPECT_EQ(ChatTranscriptCodec::read(*other, clock), original);

  ASSERT_TRUE(lent.keepWhole(0));
  EXPECT_EQ(lent.lentCount(), 0u);
  EXPECT_EQ(lent.items(), original.items());
}

TEST(LentTranscript, TheSpillLastsAsLongAsALentCopyAndABrokenItemReadsAsNothing) {
  test::TempDir dir;
  ManualClock clock;
  const ChatTranscript original = turnsOf(25, clock);
  ChatTranscript lent = original;
  ASSERT_TRUE(ParkedTranscript::parkLending(lent, dir.path(), 20));  // the parked copy goes at once
  ChatTranscript copy = lent;
  lent = ChatTranscript(clock);
  EXPECT_TRUE(copy.keepWhole(0));
  EXPECT_EQ(copy.items(), original.items());
  EXPECT_EQ(ChatTranscriptCodec::readItem("short"), std::nullopt);
  EXPECT_EQ(ChatTranscriptCodec::readItem(""), std::nullopt);
}

// Folded an event at a time, a transcript lends what falls before its newest turns as it grows, and is the
// transcript of its events whether it could lend or not: also with a call left open for many turns and a late
// result that reaches an item lent long before.
TEST(LentTranscript, FoldedAnEventAtATimeItLendsAsItGrowsAndIsTheTranscriptOfItsEvents) {
  test::TempDir dir;
  ManualClock clock;
  std::vector<SessionEvent> events = eventsOf(60);
  events.insert(events.begin() + 11, SessionEvent::message({Role::assistant, {ToolUseBlock{"open", "Bash", JSONObject{{"command", "make"}}}}}));
  events.push_back(SessionEvent::message({Role::user, {ToolResultBlock{"open", std::string(5000, 'm'), false},
                                                       ToolResultBlock{"r0", "a second result for an old call", false}}}));
  const ChatTranscript original(events, clock);

  const struct {
    const char* name;
    std::optional<std::filesystem::path> folder;
    bool lends;
  } cases[] = {
      {"in a folder", dir.path(), true},
      {"without one", std::nullopt, false},
      {"in a folder that is not there", dir.path() / "gone", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LendingFold fold(c.folder, 20, clock);
    for (std::size_t i = 0; i < events.size(); ++i) {
      fold.add(SessionEvent(events[i]));
      if ((i + 1) % (LendingFold::lendEvery * 2) != 0 || !c.lends) continue;
      // Just after it lent: nothing heavy held before the newest twenty turns but the open call's input.
      const TranscriptHolding before = holdingBefore(fold.sofar(), 20);
      EXPECT_EQ(before.toolOutputBytes, 0u) << i;
      EXPECT_EQ(before.thinkingBytes, 0u) << i;
      EXPECT_EQ(before.imageBytes, 0u) << i;
      EXPECT_GT(fold.sofar().lentCount(), 0u) << i;
    }
    ChatTranscript folded = std::move(fold).done();
    expectWholeAsOriginal(folded, original);
    EXPECT_EQ(folded.lends(), c.lends);
    if (!c.lends) continue;
    // The open call, finished at the end, and the old call the late result changed are lent too.
    EXPECT_EQ(holdingBefore(folded, 20).toolOutputBytes, 0u);
    for (const std::string id : {"open", "r0"}) {
      const auto card = std::ranges::find_if(folded.items(), [&](const ChatItem& item) { return item.card() && item.card()->id == id; });
      ASSERT_NE(card, folded.items().end());
      EXPECT_TRUE(folded.lent(static_cast<std::size_t>(card - folded.items().begin()))) << id;
    }
    // Written out, lending to the new spill: the same transcript, taken back whole and lent.
    ChatTranscript parkedFrom = folded;
    std::optional<ParkedTranscript> parked = ParkedTranscript::parkLending(parkedFrom, dir.path(), 20);
    ASSERT_TRUE(parked);
    expectWholeAsOriginal(parkedFrom, original);
    EXPECT_EQ(parked->take(clock), original);
    // Parked with no copy left sharing its spill: written after its lent items there, and the same again.
    std::optional<ParkedTranscript> inPlace = ParkedTranscript::parkLending(folded, dir.path(), 20);
    ASSERT_TRUE(inPlace);
    expectWholeAsOriginal(folded, original);
    std::optional<ChatTranscript> taken = inPlace->takeLending(clock, 20);
    ASSERT_TRUE(taken);
    expectWholeAsOriginal(*taken, original);
    EXPECT_EQ(TranscriptHolding::of(*taken), TranscriptHolding::of(folded));
    EXPECT_EQ(inPlace->take(clock), original);
  }
}

}  // namespace
}  // namespace quv
