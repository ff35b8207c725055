// Goals through the app model with the real goal controller on the session store and runs from the fed
// engine: setting, pausing, resuming and clearing the selected session's goal, and proposals offered after a
// run and answered.
//
// The goal controller's header comes before any Qt header: it has a member named like Qt's `emit` keyword.
#include "engine/goals/goal_controller.h"

#include <gtest/gtest.h>

#include "../send_rig.h"
#include "app/model/sessions/state/model_texts.h"
#include "engine/goals/goal_events.h"

namespace quv::app {
namespace {

using test::result;
using test::SendRig;

// The "action" of every goal record stored for the session, in order.
std::vector<std::string> goalActions(const SendRig& r, const std::string& id) {
  std::vector<std::string> actions;
  // The records are read back through a store opened on the same data root, so the list shows what
  // was written, not what the model holds in memory. A read that fails gives an empty list, the
  // same as a session without goal records.
  const auto events = SessionStore(r.f.t->env.paths.dataRoot).read(id);
  if (!events) return actions;
  for (const SessionEvent& event : *events) {
    if (event.type != SessionEvent::Kind::goal || !event.payload) continue;
    // The payload stays in a local because `act` is a pointer obtained from it and is read on the
    // next lines.
    const JSONValue payload = event.payload->value();
    const JSONValue* act = payload.find("action");
    // A goal record whose action is absent or not a string is skipped, so the list can be shorter
    // than the number of goal records.
    if (act && act->asString()) actions.push_back(*act->asString());
  }
  return actions;
}

// Looks at the model's snapshots and not at the store. The result is empty both when the session
// has no snapshot and when its snapshot carries no record, so a cleared goal and one never set
// look alike here.
std::optional<goals::GoalRecord> goalOf(SendRig& r, const std::string& id) {
  const auto found = r.f.s().goalSnapshots->find(id);
  if (found == r.f.s().goalSnapshots->end()) return std::nullopt;
  return found->second.record;
}

// Cause is compared along with status because a paused goal can come from a pause, a refused
// prompt or an interrupted run. When the state does not arrive the result is false, so callers
// assert on it.
bool goalIs(SendRig& r, const std::string& id, goals::GoalStatus status, goals::GoalCause cause) {
  return test::pumpUntil([&] {
    const auto record = goalOf(r, id);
    return record && record->status == status && record->cause == cause;
  });
}

// Lets queued goal commands reach their controller and come back.
void settle() { test::pumpTurns(20); }

// Feeds the result first and then closes the feed, so the run ends with an outcome. An ASSERT that
// fails in this helper returns from the helper alone; the calling test goes on.
void endRun(SendRig& r, RunResult::Subtype subtype = RunResult::Subtype::success) {
  r.feed({result(subtype)});
  ASSERT_TRUE(r.close());
}

TEST(Goals, SetGoalArmsTheGoalAndSendsItsFirstPrompt) {
  SendRig r;
  // An objective of nothing but white space counts as no objective: neither a prompt nor a record
  // follows. The command is queued, so the turns must be pumped before the two empty checks mean
  // anything.
  r.model().setGoal(" \n \t\n");
  settle();
  EXPECT_TRUE(r.prompts->empty());
  EXPECT_TRUE(goalActions(r, r.id).empty());

  r.model().setGoal("  X\n");
  ASSERT_TRUE(r.started());
  EXPECT_TRUE(r.prompts->front().starts_with("A Goal is now active.")) << r.prompts->front();
  EXPECT_EQ(goalActions(r, r.id), std::vector<std::string>{"set"});
  // The snapshot is waited for separately, since a started run does not prove that the goal has
  // already come back to the model.
  ASSERT_TRUE(test::pumpUntil([&] { return r.model().selectedGoal() && r.model().selectedGoal()->record; }));
  EXPECT_EQ(r.model().selectedGoal()->record->objective, "X");
  EXPECT_EQ(r.model().selectedGoal()->record->status, goals::GoalStatus::active);
  const auto& items = r.f.s().transcript->items();
  EXPECT_TRUE(std::ranges::any_of(items, [](const ChatItem& item) { return std::holds_alternative<ChatItem::Goal>(item.kind); }))
      << "the shown transcript gets the goal line";

  // While the session runs, a new objective changes and sends nothing.
  r.model().setGoal("Y");
  // Without these turns the checks below could pass simply because the second command had not been
  // handled yet.
  settle();
  EXPECT_EQ(r.prompts->size(), 1u);
  EXPECT_EQ(goalOf(r, r.id)->objective, "X");
  endRun(r);
}

TEST(Goals, AGoalWhosePromptIsRefusedWaitsPaused) {
  SendRig r;
  *r.f.setup.signedIn = false;
  // The goal is recorded before its prompt is tried. The refusal then adds a pause, which gives
  // set, pause in the store and leaves a goal that can be resumed later.
  r.model().setGoal("X");
  ASSERT_TRUE(goalIs(r, r.id, goals::GoalStatus::paused, goals::GoalCause::pause));
  EXPECT_TRUE(r.prompts->empty());
  EXPECT_EQ(goalActions(r, r.id), (std::vector<std::string>{"set", "pause"}));
}

TEST(Goals, PauseStopsARunningSessionAndPausesAnIdleOne) {
  SendRig r;
  r.model().setGoal("X");
  ASSERT_TRUE(r.started());
  r.model().pauseGoal();
  // Read straight after the call with no pumping: the stop request is made before pauseGoal
  // returns.
  EXPECT_TRUE(r.f.s().runs->at(r.id)->task->stop_requested());
  settle();
  EXPECT_EQ(goalActions(r, r.id), std::vector<std::string>{"set"}) << "no pause while it runs";
  // The stopped run ends as interrupted, which pauses the goal by its own cause.
  ASSERT_TRUE(r.close());
  // The feed was closed without a result, unlike in endRun, and that is what makes the run end as
  // interrupted. If pauseGoal had also stored a pause, the cause would be `pause` here.
  ASSERT_TRUE(goalIs(r, r.id, goals::GoalStatus::paused, goals::GoalCause::interrupt));

  r.model().resumeGoal();
  // The first run's feed stays in the list, so the resumed run shows up as the second one.
  ASSERT_TRUE(test::pumpUntil([&] { return r.feeds->size() == 2; }));
  EXPECT_TRUE(r.prompts->back().starts_with("A Goal is now active."));
  endRun(r);
  // The session is idle now, so there is no run to stop and the goal is paused directly, with
  // cause `pause` instead of `interrupt`.
  r.model().pauseGoal();
  ASSERT_TRUE(goalIs(r, r.id, goals::GoalStatus::paused, goals::GoalCause::pause));
}

TEST(Goals, ARefusedResumeSaysSo) {
  SendRig r;
  // No goal was ever set in this session, so there is nothing to resume. The refusal comes back
  // through the queue, hence the wait for the notice.
  r.model().resumeGoal();
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().notice->has_value(); }));
  EXPECT_EQ(**r.f.s().notice, "이 목표는 다시 시작할 수 없습니다.");
  EXPECT_TRUE(r.prompts->empty());
}

TEST(Goals, ClearWorksWhileTheSessionRuns) {
  SendRig r;
  r.model().setGoal("X");
  ASSERT_TRUE(r.started());
  // The goal must be seen in the snapshot before it is cleared. Otherwise the wait for its absence
  // could succeed at once, before the clear had done anything.
  ASSERT_TRUE(test::pumpUntil([&] { return goalOf(r, r.id).has_value(); }));
  r.model().clearGoal();
  ASSERT_TRUE(test::pumpUntil([&] { return !goalOf(r, r.id).has_value(); }));
  // Clearing takes away the goal but leaves the run alone, so the test still has to end it.
  EXPECT_TRUE(r.f.s().runs->contains(r.id));
  EXPECT_EQ(goalActions(r, r.id), (std::vector<std::string>{"set", "clear"}));
  endRun(r);
}

TEST(Goals, CommandsReachTheControllerInTheOrderGiven) {
  SendRig r;
  *r.f.setup.signedIn = false;  // every prompt refused: the commands never wait for a run
  // Each set stores two records, since its refused prompt adds a pause, and each clear stores one:
  // set, pause, clear for X, then the same for Z. If a clear overtook the pause before it, the
  // list would come out in another order.
  r.model().setGoal("X");
  r.model().clearGoal();
  r.model().setGoal("Z");
  r.model().clearGoal();
  // By now both goals are cleared, so the resume is refused and stores nothing. Its notice is what
  // the test waits for before it reads the list.
  r.model().resumeGoal();
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().notice->has_value(); }));
  EXPECT_EQ(goalActions(r, r.id), (std::vector<std::string>{"set", "pause", "clear", "set", "pause", "clear"}));
}

// Goal records written before the model makes the session's controller, which restores them.
void store(const SendRig& r, const std::string& id, std::vector<JSONObject> payloads) {
  SessionStore sessions(r.f.t->env.paths.dataRoot);
  int n = 0;
  // The payloads were passed by value, so moving them out leaves the caller's case table
  // untouched.
  for (JSONObject& payload : payloads) {
    SessionEvent event;
    event.type = SessionEvent::Kind::goal;
    // The ids run u-1, u-2 and so on, and start again with each call. One call per session keeps
    // them distinct.
    event.uuid = "u-" + std::to_string(++n);
    event.payload = JSONValue(std::move(payload));
    ASSERT_TRUE(sessions.append(event, id));
  }
}

TEST(GoalProposals, OnlyAProposalToSetAGoalIsOfferedAfterARun) {
  const struct {
    const char* name;
    std::vector<JSONObject> stored;
    std::optional<std::string> offered;
  } cases[] = {
      {"set", {JSONObject{{"action", JSONValue("proposal")}, {"objective", JSONValue("do Y")}}}, "do Y"},
      {"complete",
       {JSONObject{{"action", JSONValue("set")}, {"id", JSONValue("g1")}, {"objective", JSONValue("X")}},
        JSONObject{{"action", JSONValue(goals::action::terminalProposal)}, {"status", JSONValue("complete")},
                   {"reason", JSONValue("done")}}},
       std::nullopt},
      {"none", {}, std::nullopt},
  };
  // Every case gets its own rig, so a question left by one case cannot be taken for the result of
  // the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SendRig r;
    store(r, r.id, c.stored);
    ASSERT_TRUE(r.model().send("go"));
    ASSERT_TRUE(r.started());
    endRun(r);
    // The run's end reaches the proposal after several hops between threads.
    ASSERT_TRUE(test::pumpUntil([&] { return !r.model().state().runs->contains(r.id); }));
    // The run leaving `runs` is not yet the point where a proposal shows. In the cases that expect
    // none, these turns give a wrongly offered one time to appear.
    settle();
    if (c.offered) {
      ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().goalProposal->has_value(); }));
      EXPECT_EQ(**r.f.s().goalProposal, (GoalProposalRequest{r.id, *c.offered}));
    } else {
      EXPECT_FALSE(r.f.s().goalProposal->has_value());
    }
  }
}

TEST(GoalProposals, ApprovedForTheShownIdleSessionItStartsAtOnce) {
  SendRig r;
  // The proposal is made on the controller directly and the question is put into the state by
  // hand, so no run is needed to get there.
  ASSERT_TRUE(r.model().goalController(r.meta())->propose("do Y"));
  const GoalProposalRequest request{r.id, "do Y"};
  r.f.s().goalProposal = request;
  r.model().answerGoalProposal(request, true);
  // The question is gone as soon as the answer returns, while the goal's run starts later and has
  // to be waited for.
  EXPECT_FALSE(r.f.s().goalProposal->has_value());
  ASSERT_TRUE(r.started());
  EXPECT_TRUE(r.prompts->front().starts_with("A Goal is now active."));
  EXPECT_NE(r.prompts->front().find("do Y"), std::string::npos);
  EXPECT_EQ(*r.f.s().notice, std::nullopt);
  endRun(r);
}

TEST(GoalProposals, ApprovedForASessionNotShownItWaitsPaused) {
  SendRig r;
  const SessionMeta other = r.f.newSession("q");
  // The rig's own session stays selected. The reload is there so that the model knows the second
  // session, which was just created in the store.
  r.model().reloadSessions();
  ASSERT_TRUE(r.model().goalController(other)->propose("do Y"));
  // An approval for a session that is not on screen must not start a run there: the goal is armed
  // and then paused, and the notice tells the user where to continue.
  r.model().answerGoalProposal(GoalProposalRequest{other.id, "do Y"}, true);
  ASSERT_TRUE(goalIs(r, other.id, goals::GoalStatus::paused, goals::GoalCause::pause));
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().notice->has_value(); }));
  EXPECT_EQ(**r.f.s().notice, "목표를 승인했습니다. 그 세션에서 목표 창의 \"다시 시작\"으로 이어 갑니다.");
  EXPECT_TRUE(r.prompts->empty());
  // Approving arms the proposed goal (set), records the approval, then the goal waits.
  EXPECT_EQ(goalActions(r, other.id), (std::vector<std::string>{"proposal", "set", "approve", "pause"}));
}

TEST(GoalProposals, RejectingOnlyRejects) {
  SendRig r;
  ASSERT_TRUE(r.model().goalController(r.meta())->propose("do Y"));
  r.model().answerGoalProposal(GoalProposalRequest{r.id, "do Y"}, false);
  // Two records are the proposal and its answer. The turns pumped afterwards would let a goal or
  // prompt wrongly started by the rejection show itself.
  ASSERT_TRUE(test::pumpUntil([&] { return goalActions(r, r.id).size() == 2; }));
  EXPECT_EQ(goalActions(r, r.id), (std::vector<std::string>{"proposal", "reject"}));
  settle();
  EXPECT_TRUE(r.prompts->empty());
  EXPECT_EQ(*r.f.s().notice, std::nullopt);
  EXPECT_FALSE(goalOf(r, r.id).has_value());
}

TEST(GoalProposals, AnsweringAfterTheSessionsStateWentOnlyClearsTheQuestion) {
  SendRig r;
  ASSERT_TRUE(r.model().goalController(r.meta())->propose("do Y"));
  const GoalProposalRequest request{r.id, "do Y"};
  r.f.s().goalProposal = request;
  // Clearing a session's state also withdraws the question asked about it.
  r.model().clearSessionState(r.id);
  EXPECT_FALSE(r.f.s().goalProposal->has_value());
  // The question is put back to imitate an answer that arrives after the state has gone. The
  // answer then has no proposal to act on: the store keeps the single proposal record, with no
  // approve or set.
  r.f.s().goalProposal = request;
  r.model().answerGoalProposal(request, true);
  EXPECT_FALSE(r.f.s().goalProposal->has_value());
  settle();
  EXPECT_EQ(goalActions(r, r.id), std::vector<std::string>{"proposal"});
  EXPECT_TRUE(r.prompts->empty());
  EXPECT_EQ(*r.f.s().notice, std::nullopt);
}

}  // namespace
}  // namespace quv::app
