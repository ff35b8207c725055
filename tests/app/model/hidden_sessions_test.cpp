// What an open session keeps while another is shown: its transcript written out to a spill, nothing of its tool
// outputs, thinking, images or texts in memory, and the same transcript back when it is shown again, also when
// a run went on in it meanwhile.
#include <gtest/gtest.h>

#include "send_rig.h"
#include "session_fixture.h"

namespace quv::app {
namespace {

using test::ModelFixture;
using Texts = std::vector<std::string>;

// A stored conversation with every heavy kind of content: an image, thinking, a long answer, a tool's output.
std::string sessionWithEverything(ModelFixture& f, const std::string& folder) {
  // Writes the events straight to the store, before a model opens the session. The tool result
  // carries the id of the tool use before it, and its 20000 bytes are the floor that the size
  // checks below rely on.
  const std::string id = f.newSession(folder).id;
  SessionStore store(f.t->env.paths.dataRoot);
  const std::string output(20000, 'o');
  for (const SessionEvent& event : {
           SessionEvent::message({Role::user, {TextBlock{"look at " + folder}, ImageBlock{"image/png", "iVBORw0KGgo="}}}),
           SessionEvent::message({Role::assistant,
                                  {ThinkingBlock{"thinking it over", std::nullopt}, TextBlock{std::string(5000, 'a')},
                                   ToolUseBlock{"toolu_1", "Read", JSONObject{{"file_path", "/x"}}}}}),
           SessionEvent::message({Role::user, {ToolResultBlock{"toolu_1", output, false}}}),
       }) {
    EXPECT_TRUE(store.append(event, id));
  }
  return id;
}

// Compares with a default holding, so one leftover item or byte of any kind fails it. Spilled
// bytes and waiting edits lie outside `memory` and do not count.
bool holdsNothingInMemory(const SessionHolding& held) { return held.memory == TranscriptHolding{}; }

TEST(HiddenSessions, HoldNoToolOutputThinkingImageOrTextBytesAndComeBackTheSame) {
  ModelFixture f;
  const std::string a = sessionWithEverything(f, "a");
  const std::string b = sessionWithEverything(f, "b");
  AppModel& model = f.make();
  // Built from the file without the model, as the reference for what is shown at first and after
  // each return.
  const ChatTranscript stored = Workspace(SessionStore(f.t->env.paths.dataRoot)).transcript(a);
  model.openSession(a);
  ASSERT_TRUE(test::shown(f));
  ASSERT_EQ(*f.s().transcript, stored);
  const SessionHolding shown = model.holding(a);
  EXPECT_GE(shown.memory.toolOutputBytes, 20000u);
  EXPECT_GT(shown.memory.thinkingBytes, 0u);
  EXPECT_GT(shown.memory.imageBytes, 0u);

  model.openSession(b);
  ASSERT_TRUE(test::shown(f));
  // Repeated, so that a transcript that came back from a spill is itself spilled and brought back
  // again without loss.
  for (int round = 0; round < 3; ++round) {
    const SessionHolding hidden = model.holding(a);
    EXPECT_TRUE(holdsNothingInMemory(hidden)) << hidden.memory.items << " items, " << hidden.memory.toolOutputBytes
                                              << " bytes of tool output";
    // The tool output alone is 20000 bytes, so a smaller spill would have lost content.
    EXPECT_GT(hidden.spilledBytes, 20000u);
    // Shown again at once, from the spill, without a read of the transcript file.
    model.setSelectedID(a);
    // Checked without turning the event loop: the switch back is complete when setSelectedID()
    // returns.
    EXPECT_FALSE(model.isOpening());
    EXPECT_EQ(*f.s().transcript, stored);
    EXPECT_TRUE(holdsNothingInMemory(model.holding(b)));
    model.setSelectedID(b);
  }
  // One read for the first opening of each session; the six switches in the loop added none.
  EXPECT_EQ(test::reads(f), 2);
}

TEST(HiddenSessions, ARunGoingOnWhileHiddenKeepsItsEditsBesideTheSpill) {
  ModelFixture f;
  const std::string a = sessionWithEverything(f, "a");
  const std::string b = sessionWithEverything(f, "b");
  AppModel& model = f.make();
  model.openSession(a);
  ASSERT_TRUE(test::shown(f));
  // The run is put into the state by hand, with no engine behind it; the test plays its events
  // itself.
  auto run = std::make_shared<SessionRun>(a, f.t->clock->now());
  f.s().runs.modify([&](auto& runs) { runs[a] = run; });
  model.editTranscript(a, [](ChatTranscript& t) { t.addNotice("before leaving"); });
  // Copied while the session is still shown, so it already has the first notice. The later edits
  // are applied to this copy as well.
  ChatTranscript expected = *f.s().transcript;

  model.openSession(b);
  ASSERT_TRUE(test::shown(f));
  // Leaving a session that has a run parks its transcript on the run, where later edits can reach
  // it.
  ASSERT_TRUE(run->parked);
  EXPECT_FALSE(run->hidden);
  // The run's events go on landing in the hidden session.
  const WallTime now = f.t->clock->now();
  // The time is fixed once and captured, so applying the same steps to the hidden session and to
  // the expected copy gives equal results.
  const auto streamed = [now](ChatTranscript& t) {
    t.apply(EngineEvent{EngineEvent::ThinkingDelta{"more thought"}}, now);
    t.apply(EngineEvent{EngineEvent::ToolStarted{"toolu_2", "Bash", JSONObject{{"command", "make"}}}}, now);
    t.apply(EngineEvent{EngineEvent::ToolFinished{"toolu_2", ToolOutput{std::string(30000, 'm'), false, {}}}}, now);
    t.addNotice("while away");
  };
  EXPECT_TRUE(model.editTranscript(a, streamed));
  streamed(expected);
  const SessionHolding hidden = model.holding(a);
  EXPECT_TRUE(holdsNothingInMemory(hidden));
  // The four changes arrived in one editTranscript() call and count as one edit. The notice from
  // before leaving is not among them, as it went into the shown transcript.
  EXPECT_EQ(hidden.waitingEdits, 1u);

  // Forgets the reads of the two openings, so the count at the end covers only the return.
  f.setup.log->clear();
  model.setSelectedID(a);
  EXPECT_FALSE(model.isOpening());
  EXPECT_EQ(*f.s().transcript, expected);
  EXPECT_FALSE(run->parked);
  test::pumpTurns(5);
  EXPECT_EQ(test::reads(f), 0);
}

TEST(HiddenSessions, ARunStreamingWhileHiddenIsShownAgainAsIfItHadStayedInView) {
  // The same run in two models: one keeps the session shown, the other moves to another session and back.
  test::SendRig shown;
  test::SendRig hidden;
  // The list ends with a text delta that no full message follows, so the comparison also covers an
  // answer still being streamed.
  const std::vector<EngineEvent> events = {
      EngineEvent{EngineEvent::ThinkingDelta{"let me "}},
      EngineEvent{EngineEvent::ThinkingDelta{"think"}},
      EngineEvent{EngineEvent::TextDelta{"I'll run "}},
      EngineEvent{EngineEvent::AssistantMessage{Message{
          Role::assistant,
          {ThinkingBlock{"let me think", std::nullopt}, TextBlock{"I'll run it"},
           ToolUseBlock{"toolu_1", "Bash", JSONObject{{"command", "make"}}}}}}},
      EngineEvent{EngineEvent::ToolStarted{"toolu_1", "Bash", JSONObject{{"command", "make"}}}},
      EngineEvent{EngineEvent::ToolFinished{"toolu_1", ToolOutput{std::string(50000, 'b'), false, {}}}},
      EngineEvent{EngineEvent::TextDelta{"Built"}},
  };
  for (test::SendRig* r : {&shown, &hidden}) {
    ASSERT_TRUE(r->model().send("go", {}, {}, r->id));
    ASSERT_TRUE(r->started());
  }
  const std::string other = hidden.f.newSession("q").id;
  // The second session was created in the store while the model was already running, so the list
  // is read again before it is opened.
  hidden.model().reloadSessions();
  hidden.model().openSession(other);
  ASSERT_TRUE(test::shown(hidden.f));
  shown.feed(events);
  for (const EngineEvent& event : events) hidden.feeds->back().push(EngineEvent(event));
  const auto run = hidden.f.s().runs->at(hidden.id);
  ASSERT_TRUE(run->parked);
  // Events arrive through the event loop, so the parked state is polled until it matches the shown
  // one. Each try takes from a copy, which leaves the run's own parked transcript for the real
  // return below.
  ASSERT_TRUE(test::pumpUntil([&] {
    ParkedTranscript copy = *run->parked;
    return copy.take(*hidden.f.t->clock) == *shown.f.s().transcript;
  }));
  EXPECT_TRUE(holdsNothingInMemory(hidden.model().holding(hidden.id)));
  // Shows that the events came in after the session was left and are still waiting beside the
  // spill.
  EXPECT_GT(hidden.model().holding(hidden.id).waitingEdits, 0u);

  hidden.model().setSelectedID(hidden.id);
  EXPECT_FALSE(hidden.model().isOpening());
  EXPECT_EQ(*hidden.f.s().transcript, *shown.f.s().transcript);
  // Closed only after the comparison, so both transcripts are compared in the middle of the run.
  for (test::SendRig* r : {&shown, &hidden}) EXPECT_TRUE(r->close());
}

}  // namespace
}  // namespace quv::app
