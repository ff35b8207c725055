// What the shown session keeps: the newest turns the chat draws whole, and of the turns before them only light
// items, their tool outputs, thinking, images and long texts lent to the session's spill; the transcript reads
// the same whole whatever is kept, also after more turns are drawn, after edits and streaming into it, with the
// turns that came while shown lent once they are no longer drawn, and shown again.
#include <gtest/gtest.h>

#include "../session_fixture.h"

namespace quv::app {
namespace {

using test::ModelFixture;

// `turns` stored turns, each with a prompt, thinking, a long answer, a tool call with its output and an image.
std::string sessionOfTurns(ModelFixture& f, const std::string& folder, int turns) {
  const std::string id = f.newSession(folder).id;
  SessionStore store(f.t->env.paths.dataRoot);
  for (int turn = 0; turn < turns; ++turn) {
    const std::string n = std::to_string(turn);
    for (const SessionEvent& event : {
             SessionEvent::message({Role::user, {TextBlock{"question " + n}}}),
             SessionEvent::message({Role::assistant,
                                    {ThinkingBlock{"thinking " + n, std::nullopt}, TextBlock{std::string(600, 'a') + n},
                                     ToolUseBlock{"toolu_" + n, "Read", JSONObject{{"file_path", "/x" + n}}}}}),
             SessionEvent::message({Role::user,
                                    {ToolResultBlock{"toolu_" + n, std::string(3000, 'o'), false},
                                     ImageBlock{"image/png", "iVBORw0KGgo" + n}}}),
         }) {
      EXPECT_TRUE(store.append(event, id));
    }
  }
  return id;
}

void expectNothingHeavyBefore(const ShownHolding& held) {
  EXPECT_EQ(held.before.toolOutputBytes, 0u);
  EXPECT_EQ(held.before.thinkingBytes, 0u);
  EXPECT_EQ(held.before.imageBytes, 0u);
  EXPECT_LT(held.before.textBytes, held.before.items * 16);  // the short prompts only
}

TEST(ShownSession, KeepsTheDrawnTurnsWholeAndLendsTheRestWhileReadingTheSame) {
  ModelFixture f;
  const std::string a = sessionOfTurns(f, "a", 60);
  const std::string b = sessionOfTurns(f, "b", 2);
  AppModel& model = f.make();
  ChatTranscript stored = Workspace(SessionStore(f.t->env.paths.dataRoot)).transcript(a);
  model.openSession(a);
  ASSERT_TRUE(test::shown(f));
  EXPECT_EQ(*f.s().transcript, stored);

  const ShownHolding first = model.shownHolding();
  expectNothingHeavyBefore(first);
  EXPECT_GT(first.before.items, 0u);
  EXPECT_GE(first.drawn.toolOutputBytes, 20u * 3000u);
  EXPECT_GE(first.lent, 40u * 4u);

  // The chat draws twenty turns more, then all of them: read back; nothing signalled, nothing shown changed.
  const std::int64_t changes = f.s().transcriptChanges;
  model.holdTurns(40);
  const ShownHolding forty = model.shownHolding();
  expectNothingHeavyBefore(forty);
  EXPECT_LT(forty.lent, first.lent);
  EXPECT_GE(forty.drawn.toolOutputBytes, 40u * 3000u);
  model.holdTurns(100);
  EXPECT_EQ(model.shownHolding().lent, 0u);
  EXPECT_EQ(f.s().transcript->items(), stored.items());
  model.holdTurns(20);
  EXPECT_EQ(model.shownHolding().lent, first.lent);
  EXPECT_EQ(f.s().transcriptChanges, changes);
  EXPECT_EQ(*f.s().transcript, stored);

  // Edits that reach a lent item, and a run streaming into the session: as on the whole transcript.
  const WallTime now = f.t->clock->now();
  const auto edits = [now](ChatTranscript& t) {
    t.apply(EngineEvent{EngineEvent::ToolFinished{"toolu_3", ToolOutput{"late", false, {}}}}, now);
    t.apply(EngineEvent{EngineEvent::ThinkingDelta{"more"}}, now);
    t.apply(EngineEvent{EngineEvent::TextDelta{"streamed"}}, now);
    t.addNotice("a notice");
  };
  EXPECT_TRUE(model.editTranscript(a, edits));
  edits(stored);
  EXPECT_EQ(*f.s().transcript, stored);
  // The card changed is whole from then on; nothing else before the drawn turns is.
  const ShownHolding edited = model.shownHolding();
  EXPECT_EQ(edited.before.toolOutputBytes, std::string("late").size());
  EXPECT_EQ(edited.before.thinkingBytes, 0u);
  EXPECT_EQ(edited.before.imageBytes, 0u);
  EXPECT_EQ(edited.lent, first.lent - 1);
  // Turns that come while it is shown, once they are no longer drawn, are lent too, the card changed among them.
  const auto more = [now](ChatTranscript& t) {
    for (int turn = 0; turn < 25; ++turn) {
      t.addPrompt("more " + std::to_string(turn), {}, {});
      t.addShell("ls", std::string(2000, 's'), false);
      t.apply(EngineEvent{EngineEvent::Result{RunResult{}}}, now);
    }
  };
  EXPECT_TRUE(model.editTranscript(a, more));
  more(stored);
  model.holdTurns(20);
  expectNothingHeavyBefore(model.shownHolding());
  EXPECT_GT(model.shownHolding().lent, first.lent);
  EXPECT_EQ(*f.s().transcript, stored);

  // Left and shown again (read again: the edits made it differ from its read): as its file, the newest turns
  // whole again.
  model.openSession(b);
  ASSERT_TRUE(test::shown(f));
  model.setSelectedID(a);
  ASSERT_TRUE(test::shown(f));
  EXPECT_EQ(*f.s().transcript, Workspace(SessionStore(f.t->env.paths.dataRoot)).transcript(a));
  expectNothingHeavyBefore(model.shownHolding());
  EXPECT_GT(model.shownHolding().lent, 0u);
}

}  // namespace
}  // namespace quv::app
