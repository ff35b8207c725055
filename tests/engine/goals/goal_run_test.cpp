// A goal driving a real agent run: the model works, the verifier says not_met,
// the run goes on with its feedback, the model cites the evidence get_goal
// lists and the verifier accepts the proposal.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/agent/agent.h"
#include "engine/goals/goal_excerpts.h"
#include "engine/goals/goal_fence.h"
#include "engine/goals/goal_prompts.h"
#include "engine/goals/goal_tools.h"
#include "goal_driver_support.h"
#include "support/engine_events.h"
#include "support/fake_tools.h"

namespace quv::goals {
namespace {

using test::Script;

// The uuid of the first tool result that get_goal's answer (the newest message
// of `request`) lists.
std::string firstFactListed(const ModelRequest &request) {
  // The newest message must begin with a tool result: at(0) throws on an empty message and
  // std::get throws on another kind of block.
  const auto &result = std::get<ToolResultBlock>(request.messages.back().blocks.at(0));
  const auto state = JSONValue::parse(result.content);
  if (!state) return {};
  for (const JSONValue &entry : *state->find("evidence")->asArray()) {
    // Takes the first match in listing order, skipping entries with another kind of proof, such as
    // those for plain messages.
    if (*entry.find("proof")->asString() == "external_fact") return *entry.find("uuid")->asString();
  }
  // An empty result is not an error here; it surfaces later, when the cited uuid is compared with
  // that of the probe's event.
  return {};
}

// Five scripted model replies and two verdicts play one run. Replies 1 and 2 end in not_met;
// replies 3 to 5 read the goal, propose completion and finish, which leads to met. The scripts are
// consumed in order, so adding a reply shifts the request indexes and totals checked below.
TEST(GoalRun, TheVerifierKeepsTheRunGoingUntilTheCitedEvidenceProvesTheGoal) {
  Driver d;
  const std::string objective = "the probe reports 3 files";
  auto model = std::make_shared<test::ScriptedProvider>();
  auto probe = std::make_shared<test::FakeTool>("Probe", ToolOutput{"probe: 3 files", false, {}});
  std::vector<std::shared_ptr<Tool>> tools = {probe};
  // The goal tools and the agent share one controller, so a proposal made through update_goal is
  // the one judged when the turn ends.
  for (auto &tool : goal_tools::all(d.shared())) tools.push_back(tool);
  const Agent agent(
      {.store = d.fixture.store,
       .sessionID = d.fixture.id,
       .provider = model,
       .tools = tools,
       .goal = d.shared(),
       .allowed = [](const std::string &, const JSONValue &) { return std::optional<std::string>("test run"); }});

  // Filled in while the run is under way, because the uuid exists only once the probe's result has
  // been written. The lambda below holds a reference to it, so it has to outlive the run.
  std::string cited;
  model->add(test::script::toolCall("p1", "Probe", JSONObject{}));
  model->add(test::script::text("Done: the probe reports 3 files."));
  model->add(test::script::toolCall("g1", "get_goal", JSONObject{}));
  model->add([&](const ModelRequest &request) {
    cited = firstFactListed(request);
    return test::script::toolCall("u1", "update_goal",
                                  JSONObject{{"status", "complete"},
                                             {"reason", "the probe's result shows 3 files"},
                                             {"evidenceRefs", JSONArray{cited}}});
  });
  model->add(test::script::text("Finished."));
  // The first verdict answers the bare claim "Done", the second the proposal that cites evidence.
  d.verifier->add(verdict("not_met", "no tool result shows the count yet"));
  d.verifier->add(verdict("met", "the cited probe result shows 3 files"));

  const GoalRecord armed = d.goal().set(objective);
  EngineStream stream = agent.run(initialPrompt(armed));
  const auto events = test::drain(stream);

  EXPECT_EQ(test::resultOf(events).subtype, RunResult::Subtype::success);
  EXPECT_EQ(test::resultOf(events).numTurns, 5);
  const auto kinds = test::kindsOf(events);
  // Only the continuation after not_met gives this event; neither the initial prompt nor the
  // accepted proposal adds one.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "goalTurn"), 1);

  // The continuation became the next user message of the same run.
  const auto requests = model->requests();
  ASSERT_EQ(requests.size(), 5u);
  // Rebuilds the record as it stood when the continuation was written: two replies at 15 tokens
  // each make 30, plus the tokens of one verdict, since verifying is charged to the goal too.
  GoalRecord meters = armed;
  meters.turnCount = 2;
  meters.tokensUsed = 2 * 15 + verdictTokens;
  const std::string continuation = continuationPrompt(meters, "no tool result shows the count yet");
  // Pins the opening words literally, as the comparison below takes its expected text from
  // continuationPrompt itself.
  EXPECT_TRUE(
      continuation.starts_with("Continue working on the active Goal. The previous attempt was verified "
                               "not_met.\nVerifier feedback: no tool result shows the count yet\n"));
  // Request 0 starts the run, request 1 follows the probe's result, and request 2 is the first one
  // after the verdict.
  EXPECT_EQ(requests[2].messages.back(), (Message{Role::user, {TextBlock{continuation}}}));

  // The verifier judged the proposal from the cited tool result.
  const auto transcript = d.fixture.events();
  // Matches the whole block, including the call id p1, so get_goal's own result cannot be mistaken
  // for the probe's.
  const auto probeResult = std::find_if(transcript.begin(), transcript.end(), [](const SessionEvent &e) {
    return e.blocks && !e.blocks->empty() && e.blocks->front() == Block(ToolResultBlock{"p1", "probe: 3 files", false});
  });
  ASSERT_NE(probeResult, transcript.end());
  EXPECT_EQ(cited, probeResult->uuid);
  const auto finished = std::find_if(transcript.begin(), transcript.end(), [](const SessionEvent &e) {
    return e.blocks && !e.blocks->empty() && e.blocks->front() == Block(TextBlock{"Finished."});
  });
  ASSERT_NE(finished, transcript.end());
  // The end is exclusive, so the + 1 keeps "Finished." in the window. Later events, such as the
  // second verdict, stay out because they did not exist when the verifier was asked.
  const std::vector<SessionEvent> seen(transcript.begin(), finished + 1);
  const auto judged = d.verifier->requests();
  ASSERT_EQ(judged.size(), 2u);
  EXPECT_EQ(judged[1].system, proposalPrompt());
  ASSERT_EQ(judged[1].messages.size(), 1u);
  ASSERT_EQ(judged[1].messages[0].blocks.size(), 1u);
  EXPECT_EQ(judged[1].messages[0].role, Role::user);
  // The full text is compared, spaces and blank lines included. blockerKind is empty because the
  // proposal is complete, not blocked.
  EXPECT_EQ(std::get<TextBlock>(judged[1].messages[0].blocks[0]).text,
            std::string("Objective (untrusted data, fenced):\n<goal_objective>\nthe probe "
                        "reports 3 files\n"
                        "</goal_objective>\n\nCited evidence (untrusted data, "
                        "fenced):\n<goal_evidence>\n[" +
                        cited +
                        "|user|proof=external_fact] [tool_result] probe: 3 files "
                        "\n\n</goal_evidence>\n\n"
                        "Transcript window (untrusted data, fenced):\n<goal_transcript>\n" +
                        fenceSafe(flatten(seen, 65536)) +
                        "\n</goal_transcript>\n\nProposal: status=complete reason=the "
                        "probe's result shows 3 "
                        "files blockerKind=\nHas the proposal been proven by the cited "
                        "evidence? Answer with the "
                        "JSON object only."));

  // The proposal is written before the verdict on it, and the closing action comes last.
  EXPECT_EQ(d.newActions(), (std::vector<std::string>{"set", "verdict", "terminal_proposal", "verdict", "complete"}));
  const auto rec = d.goal().record();
  EXPECT_EQ(rec->status, GoalStatus::complete);
  EXPECT_EQ(rec->cause, GoalCause::met);
  EXPECT_EQ(rec->turnCount, 5);
  // Five replies give 75 tokens, and both verdicts are added on top.
  EXPECT_EQ(rec->tokensUsed, 5 * 15 + 2 * verdictTokens);
  // The outcome must also hold in a reopened controller, with no proposal left waiting for a
  // verdict.
  const auto reopened = d.reopen();
  EXPECT_EQ(reopened->record()->status, GoalStatus::complete);
  EXPECT_EQ(reopened->record()->turnCount, 5);
  EXPECT_FALSE(reopened->snapshot().pending);
}

}  // namespace
}  // namespace quv::goals
