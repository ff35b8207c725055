// The fold remembers where streaming items and unfinished cards may still be, so that a finished message, a
// retry and a run's end walk only the tail of a long transcript. Random event sequences must fold to the same
// transcript with those positions as with walks over the whole list.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/transcript/chat_transcript.h"
#include "transcript_fixtures.h"

namespace quv {
namespace {

using E = EngineEvent;

// Equal as transcripts and, card by card, in timing too.
void expectIdentical(const ChatTranscript& a, const ChatTranscript& b) {
  ASSERT_EQ(a, b);
  for (std::size_t i = 0; i < a.items().size(); ++i) {
    const ToolCard* x = a.items()[i].card();
    const ToolCard* y = b.items()[i].card();
    if (!x) continue;
    EXPECT_EQ(x->startedAt, y->startedAt) << i;
    EXPECT_EQ(x->took, y->took) << i;
  }
}

class RandomRun {
 public:
  explicit RandomRun(unsigned seed) : rng_(seed) {}

  // One step: an engine event, or one of the app's direct calls.
  void step(ChatTranscript& t, WallTime at) {
    const std::string id = "c" + std::to_string(pick(6));
    switch (pick(16)) {
      case 0:
      case 1:
        t.apply(E{E::TextDelta{"t"}}, at);
        break;
      case 2:
        t.apply(E{E::ThinkingDelta{"h"}}, at);
        break;
      case 3:
      case 4:
        t.apply(E{E::AssistantMessage{message()}}, at);
        break;
      case 5:
        t.apply(E{E::ToolStarted{id, "Bash", JSONObject{}}}, at);
        break;
      case 6:
        t.apply(E{E::ToolFinished{id, ToolOutput{pick(2) ? "ok" : "x\n(exit code 1)", pick(3) == 0, images()}}}, at);
        break;
      case 7:
        t.apply(E{E::AutoJudged{id, pick(2) ? std::nullopt : std::optional<AutoVerdict>(AutoVerdict{})}}, at);
        break;
      case 8:
        t.markWaiting(id, pick(2) == 0, at);
        break;
      case 9:
        t.apply(E{E::Result{RunResult{}}}, at);
        break;
      case 10:
        t.apply(E{E::StreamRetry{"idle_timeout"}}, at);
        break;
      case 11:
        t.apply(E{E::QueuedPrompt{"q"}}, at);
        break;
      case 12:
        t.addShell("ls", pick(2) ? std::nullopt : std::optional<std::string>("out"), false);
        break;
      case 13:
        t.finishShell("done", false);
        break;
      case 14:
        t.apply(E{E::Compacted{"auto"}}, at);
        break;
      default:
        t.addNotice("n");
    }
  }

 private:
  unsigned pick(unsigned n) { return rng_() % n; }

  Message message() {
    Message m{Role::assistant, {}};
    for (unsigned i = pick(4); i > 0; --i) {
      switch (pick(4)) {
        case 0:
          m.blocks.push_back(TextBlock{"answer"});
          break;
        case 1:
          m.blocks.push_back(ThinkingBlock{"thought"});
          break;
        default:
          m.blocks.push_back(ToolUseBlock{"c" + std::to_string(pick(6)), pick(2) ? "Bash" : "Read", JSONObject{}});
      }
    }
    return m;
  }

  std::vector<PreparedImage> images() {
    if (pick(4)) return {};
    return {PreparedImage{"image/png", "AA", 1, 1}};
  }

  std::mt19937 rng_;
};

TEST(FoldPositions, RandomSequencesFoldAlikeWithFullWalks) {
  for (unsigned seed = 1; seed <= 100; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ManualClock clock;
    ChatTranscript remembered(clock), walked(clock);
    RandomRun a(seed), b(seed);
    for (int i = 0; i < 300; ++i) {
      const WallTime at = test::at(i * 0.25 - (i % 7 == 0 ? 1.0 : 0.0));
      a.step(remembered, at);
      walked.walkFromStart();
      b.step(walked, at);
      clock.advance(std::chrono::milliseconds(10));
    }
    expectIdentical(remembered, walked);
    if (HasFailure()) return;
  }
}

TEST(FoldPositions, ACardAfterAStreamingItemIsStillClosedWhenTheItemIsDropped) {
  // The streamed answer before the shell card is dropped, which moves the card one place down.
  ChatTranscript t;
  t.addNotice("before");
  t.apply(E{E::TextDelta{"partial"}}, test::at(0));
  t.addShell("sleep 9", std::nullopt, false);
  t.apply(E{E::AssistantMessage{Message{Role::assistant, {TextBlock{"final"}}}}}, test::at(1));
  t.apply(E{E::Result{RunResult{}}}, test::at(2));
  ASSERT_EQ(test::kindNames(t.items()), (std::vector<std::string>{"notice", "user", "tool", "answer", "result"}));
  EXPECT_EQ(test::cardAt(t, 2).status, ToolCard::Status::failed);
}

}  // namespace
}  // namespace quv
