// What the shown session keeps: the newest turns the chat draws whole, and of the turns before them only light
// items, their tool outputs, thinking, images and long texts lent to the session's spill; the transcript reads
// the same whole whatever is kept, also after more turns are drawn, after edits and streaming into it, with the
// turns that came while shown lent once they are no longer drawn, and shown again. A run's read shown as it
// lands lends as well. When the spill cannot be read back, the chat draws only what is whole and the session is
// shown again from its file, a running one once its run ended.
#include <gtest/gtest.h>

#include "../send_rig.h"
#include "../session_fixture.h"
#include "app/model/sessions/state/model_texts.h"
#include "support/spill_faults.h"

namespace quv::app {
namespace {

using test::ModelFixture;

// `turns` stored turns, each with a prompt, thinking, a long answer, a tool call with its output and an image.
void storeTurns(const ModelFixture& f, const std::string& id, int turns) {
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
}

std::string sessionOfTurns(ModelFixture& f, const std::string& folder, int turns) {
  const std::string id = f.newSession(folder).id;
  storeTurns(f, id, turns);
  return id;
}

ChatTranscript fromFile(const ModelFixture& f, const std::string& id) {
  return Workspace(SessionStore(f.t->env.paths.dataRoot)).transcript(id);
}

// Every item of the newest `turns` user turns is whole.
bool drawnWhole(const ChatTranscript& shown, std::int64_t turns) {
  for (std::size_t i = chat_window::firstItem(shown.items(), turns); i < shown.items().size(); ++i) {
    if (shown.lent(i)) return false;
  }
  return true;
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

TEST(ShownSession, ARunsReadShownAsItLandsLendsLikeAnyOther) {
  test::SendRig r(false);
  storeTurns(r.f, r.id, 40);
  const std::string other = r.f.newSession("q").id;
  r.model().reloadSessions();
  r.model().openSession(other);
  ASSERT_TRUE(test::shown(r.f));
  test::ReadGate gate;
  gate.hold(r.id);
  r.f.s().readGate = gate.gate();
  r.provider->add([](const ModelRequest&) { return test::script::text("the answer"); });
  // The run reads the unseen session's transcript; it is selected while that read is held.
  ASSERT_TRUE(r.model().send("new prompt", {}, {}, r.id));
  ASSERT_TRUE(gate.waitEntered());
  r.model().setSelectedID(r.id);
  EXPECT_TRUE(r.model().isOpening());
  gate.release();
  ASSERT_TRUE(test::shown(r.f));
  // The prompt came after the read: the chat, drawing its twenty turns, lets the one before them go.
  r.model().holdTurns(20);
  const ShownHolding held = r.model().shownHolding();
  expectNothingHeavyBefore(held);
  EXPECT_GT(held.lent, 20u * 4u);
  EXPECT_TRUE(drawnWhole(*r.f.s().transcript, 20));
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  // The same as the file the run wrote, every item read back whole.
  r.model().holdTurns(100);
  EXPECT_EQ(r.model().shownHolding().lent, 0u);
  const ChatTranscript rebuilt = fromFile(r.f, r.id);
  EXPECT_EQ(test::texts(*r.f.s().transcript), test::texts(rebuilt));
  EXPECT_EQ(r.f.s().transcript->items().size(), rebuilt.items().size());
}

TEST(ShownSession, ASpillThatCannotBeReadBackDrawsOnlyWhatIsWholeAndShowsTheSessionAgainFromItsFile) {
  ModelFixture f;
  const std::string a = sessionOfTurns(f, "a", 60);
  AppModel& model = f.make();
  model.openSession(a);
  ASSERT_TRUE(test::shown(f));
  ASSERT_EQ(test::reads(f), 1);
  ASSERT_GT(test::cutSpillsIn(f.t->env.paths.dataRoot), 0);

  // Twenty turns more cannot be read back: only the twenty drawn are, whole, and the file is read again.
  EXPECT_EQ(model.holdTurns(40), 20);
  EXPECT_TRUE(drawnWhole(*f.s().transcript, 20));
  expectNothingHeavyBefore(model.shownHolding());
  ASSERT_TRUE(test::pumpUntil([&] { return test::reads(f) == 2; }));
  ASSERT_TRUE(test::shown(f));
  EXPECT_EQ(*f.s().transcript, fromFile(f, a));
  EXPECT_EQ(model.holdTurns(40), 40);
  EXPECT_TRUE(drawnWhole(*f.s().transcript, 40));
  EXPECT_EQ(*f.s().notice, std::nullopt);
}

TEST(ShownSession, ARunningSessionWhoseSpillCannotBeReadBackSaysSoAndIsShownFromItsFileOnceItsRunEnds) {
  test::SendRig r;
  storeTurns(r.f, r.id, 60);
  const std::string other = r.f.newSession("q").id;
  r.model().reloadSessions();
  r.model().openSession(other);
  ASSERT_TRUE(test::shown(r.f));
  r.model().setSelectedID(r.id);
  ASSERT_TRUE(test::shown(r.f));
  ASSERT_TRUE(r.model().send("new prompt", {}, {}, r.id));
  ASSERT_TRUE(r.started());
  r.feed({test::assistant("streamed on")});
  const int reads = test::reads(r.f);
  ASSERT_GT(test::cutSpillsIn(r.f.t->env.paths.dataRoot), 0);

  // Nothing wrong is drawn: the turns still whole (the twenty read and the run's), and the user hears why no
  // more unfold.
  const ChatTranscript before = *r.f.s().transcript;
  EXPECT_EQ(r.model().holdTurns(40), 21);
  EXPECT_TRUE(drawnWhole(*r.f.s().transcript, 21));
  EXPECT_EQ(*r.f.s().notice, std::string(model_texts::earlierTurnsUnread));
  EXPECT_EQ(test::texts(*r.f.s().transcript), test::texts(before));
  r.f.s().notice = std::nullopt;
  EXPECT_EQ(r.model().holdTurns(40), 21);
  EXPECT_EQ(*r.f.s().notice, std::nullopt);  // said once
  r.feed({test::assistant("and on")});
  EXPECT_EQ(r.model().holdTurns(20), 20);
  EXPECT_TRUE(drawnWhole(*r.f.s().transcript, 20));
  test::pumpTurns(5);
  EXPECT_EQ(test::reads(r.f), reads);

  // The run over, the session is shown from its file.
  ASSERT_TRUE(r.close());
  ASSERT_TRUE(test::pumpUntil([&] { return test::reads(r.f) == reads + 1; }));
  ASSERT_TRUE(test::shown(r.f));
  EXPECT_EQ(*r.f.s().transcript, fromFile(r.f, r.id));
  EXPECT_EQ(r.model().holdTurns(40), 40);
  EXPECT_TRUE(drawnWhole(*r.f.s().transcript, 40));
}

}  // namespace
}  // namespace quv::app
