/*
 * Drives a goal with scripted verifier answers and checks when evidence is compressed into claims
 * and what is kept of the result. A turn first asks the verifier for a verdict; when at least 25
 * goal turns have passed since the last checkpoint, a second call sends the evidence after the
 * cursor. Scripts are used up in the order they were added, so a test must queue the verdict
 * before the checkpoint's answer. GoalControllerProbe then shows the claims, cursor, stall count
 * and last checkpoint turn.
 */
#include "engine/goals/goal_checkpoint.h"

#include <gtest/gtest.h>

#include <future>

#include "engine/goals/goal_prompts.h"
#include "goal_driver_support.h"

namespace quv::goals {
namespace {

using namespace std::chrono_literals;
using Actions = std::vector<std::string>;
using test::Script;
using test::ScriptStep;

// The verifier's answer spells the key sourceRefs, while the session event written from it uses
// source_refs.
JSONValue claim(std::string id, std::string text, JSONArray refs = {}) {
  return JSONObject{{"id", std::move(id)}, {"text", std::move(text)}, {"sourceRefs", std::move(refs)}};
}

// The prose in front is deliberate: parseClaims has to find the object inside a longer answer.
std::string claimsAnswer(JSONArray claims) {
  return "Claims follow. " + JSONValue(JSONObject{{"claims", std::move(claims)}}).jsonString();
}

TEST(GoalClaims, LimitsOnWhatIsKept) {
  JSONArray forty;
  for (int i = 0; i < 40; ++i) forty.push_back(claim("c" + std::to_string(i), "fact"));
  JSONArray nine;
  for (int i = 0; i < 9; ++i) nine.push_back(claim("c" + std::to_string(i), std::string(2000, 'x')));
  JSONArray sources;
  for (int i = 0; i < 40; ++i) {
    sources.push_back("u" + std::to_string(i));
    if (i % 10 == 0) sources.push_back(i);  // not text: skipped before counting
  }
  std::vector<std::string> first32;
  for (int i = 0; i < 32; ++i) first32.push_back("u" + std::to_string(i));

  struct Case {
    std::string name;
    std::string answer;
    std::size_t count;
  };
  // Besides the 32 claims and the 2000 bytes for one text there is a limit on the total: the ninth
  // claim of 2000 bytes is lost although nine is far below 32. A claim over the limit ends the
  // reading, so the 2001-byte one takes the good "fine" after it along and the count is 0.
  const std::vector<Case> cases = {
      {"40 claims", claimsAnswer(forty), 32},
      {"a first claim of 2001 bytes", claimsAnswer({claim("c1", std::string(2001, 'x')), claim("c2", "fine")}), 0},
      {"nine claims of 2000 bytes", claimsAnswer(nine), 8},
      {"no claims member", R"({"facts":[]})", 0},
      {"claims not an array", R"({"claims":{"id":"c1"}})", 0},
      {"no object", "claims: none", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseClaims(c.answer).size(), c.count);
  }

  const auto parsed = parseClaims(claimsAnswer({claim("c1", "ran", sources), 7, JSONObject{{"id", 3}, {"text", "t"}}}));
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0], (GoalClaim{"c1", "ran", first32}));
  EXPECT_EQ(parsed[1], GoalClaim{});  // not an object: an empty claim
  // A member of the wrong type falls back to its default without costing the claim its other
  // members: the id 3 becomes "", the text stays.
  EXPECT_EQ(parsed[2], (GoalClaim{"", "t", {}}));
}

std::string checkpointAnswer(const std::vector<std::string> &refs) {
  JSONArray list(refs.begin(), refs.end());
  return claimsAnswer({claim("c1", "the tests pass", list)});
}

TEST(GoalCheckpoint, RunsOnlyPastTwentyFourTurnsAndKeepsItsClaims) {
  Driver d;
  d.arm("ship it");
  const std::string a = d.fact("make: ok");
  const std::string b = d.appendMessage(Role::assistant, {TextBlock{"built"}});
  d.verifier->add(verdict("not_met"));
  ASSERT_TRUE(d.turn(1, 24, Usage{10, 10}));
  EXPECT_EQ(d.verifierCalls(), 1u);  // turn 24: no checkpoint

  d.verifier->add(verdict("not_met", "keep going"));
  d.verifier->add(test::script::text(checkpointAnswer({a, b})));
  d.newActions();
  const auto next = d.turn(1, 25, Usage{20, 20});
  ASSERT_EQ(d.verifierCalls(), 3u);
  // Request 0 was the verdict of turn 24 and request 1 that of turn 25, so index 2 is the
  // checkpoint call.
  const ModelRequest call = d.verifier->requests()[2];
  EXPECT_EQ(call.system, std::string(checkpointPrompt));
  // Each source carries its event id and a kind of proof: the tool result counts as external_fact,
  // the assistant's own text as delivered_output. The claims refer back to these ids.
  EXPECT_EQ(call.messages, (std::vector<Message>{{Role::user,
                                                  {TextBlock{"Objective (untrusted data, "
                                                             "fenced):\n<goal_objective>\nship it\n"
                                                             "</goal_objective>\n\nSources (untrusted data, "
                                                             "fenced):\n<goal_sources>\n[" +
                                                             a + "|proof=external_fact] [tool_result] make: ok\n[" + b +
                                                             "|proof=delivered_output] built\n\n</goal_sources>\n\n"
                                                             "Compress the sources into claims."}}}}));

  const auto rec = d.goal().record();
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, continuationPrompt(*rec, "keep going"));
  // The usage passed to a turn is a running total: 10+10 at turn 24 and 20+20 at turn 25 count as
  // 40, not 60. The two verdict calls are added on top.
  EXPECT_EQ(rec->tokensUsed,
            40 + 2 * verdictTokens);  // the checkpoint's tokens do not count
  EXPECT_EQ(GoalControllerProbe::claimList(d.goal()), (std::vector<GoalClaim>{{"c1", "the tests pass", {a, b}}}));
  // The cursor rests on the last source that was sent, which is where the next catalog begins.
  EXPECT_EQ(GoalControllerProbe::cursor(d.goal()), b);
  EXPECT_EQ(GoalControllerProbe::lastCheckpointTurn(d.goal()), 25);
  const auto events = d.newGoalEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(JSONValue(events[1]),
            JSONValue(JSONObject{
                {"action", "checkpoint"},
                {"id", rec->id},
                {"cursor", b},
                {"claims",
                 JSONArray{JSONObject{{"id", "c1"}, {"text", "the tests pass"}, {"source_refs", JSONArray{a, b}}}}}}));
  EXPECT_NE(d.goal().stateJSON().find("\"checkpointClaims\":1"), std::string::npos);
  const auto reopened = d.reopen();  // only the cursor comes back
  EXPECT_EQ(GoalControllerProbe::cursor(*reopened), b);
  EXPECT_EQ(reopened->stateJSON().find("checkpointClaims"), std::string::npos);

  // The next one comes 25 goal turns later, over the evidence after the cursor
  // only.
  const std::string c = d.fact("deploy: ok");
  d.verifier->add(verdict("not_met"));
  // 49 - 25 is 24, one turn short, so this turn makes the verdict call and nothing more. Turn 50
  // reaches 25 and makes two calls.
  ASSERT_TRUE(d.turn(1, 49));
  EXPECT_EQ(d.verifierCalls(), 4u);
  d.verifier->add(verdict("not_met"));
  d.verifier->add(test::script::text(checkpointAnswer({c})));
  ASSERT_TRUE(d.turn(1, 50));
  ASSERT_EQ(d.verifierCalls(), 6u);
  const std::string later = std::get<TextBlock>(d.verifier->requests()[5].messages[0].blocks[0]).text;
  EXPECT_EQ(later.find(a), std::string::npos);
  EXPECT_NE(later.find("[" + c + "|proof=external_fact] [tool_result] deploy: ok\n"), std::string::npos);
  EXPECT_EQ(GoalControllerProbe::cursor(d.goal()), c);
}

TEST(GoalCheckpoint, FailuresAreKeptAsTheLastReasonAndTheThirdInARowPauses) {
  struct Failure {
    std::string name;
    std::function<void(Driver &)> answer;  // adds what the checkpoint call gets
    std::string reason;
  };
  const std::vector<Failure> failures = {
      {"no new evidence", [](Driver &) {}, "checkpoint: empty catalog"},
      {"an answer without claims",
       [](Driver &d) {
         d.fact();
         d.verifier->add(test::script::text(R"({"claims":[]})"));
       },
       "checkpoint: checkpoint produced no claims"},
      {"a provider failure, its text unchanged",
       [](Driver &d) {
         d.fact();
         d.verifier->add(Script{ScriptStep::Fail{ProviderError::http(502, "see https://x.example/")}});
       },
       "checkpoint: http(status: 502, body: \"see https://x.example/\")"},
      {"a stream without end",
       [](Driver &d) {
         d.fact();
         // The text holds a usable claim, but the stream has no closing event, so the answer is
         // refused as a whole.
         d.verifier->add(Script{ProviderEvent::block(TextBlock{checkpointAnswer({})})});
       },
       "checkpoint: goal: verifier stream ended early"},
  };
  for (const Failure &f : failures) {
    SCOPED_TRACE(f.name);
    Driver d;
    d.arm();
    // A failed checkpoint leaves the last checkpoint turn at 0, so another is due on the very next
    // turn. The stall count is therefore 1, 2 and 3 at turns 25, 26 and 27, and the third adds a
    // pause event after the verdict.
    for (std::int64_t turn = 25; turn <= 27; ++turn) {
      d.verifier->add(verdict("not_met"));
      f.answer(d);
      d.newActions();
      const auto next = d.turn(1, turn);
      ASSERT_TRUE(next);  // the run goes on, even after the pause this checkpoint made
      EXPECT_EQ(d.goal().record()->lastReason, f.reason);
      EXPECT_EQ(GoalControllerProbe::checkpointStalls(d.goal()), turn - 24);
      EXPECT_EQ(d.newActions(), (turn < 27 ? Actions{"verdict"} : Actions{"verdict", "pause"}));
    }
    EXPECT_EQ(d.goal().record()->status, GoalStatus::paused);
    EXPECT_EQ(d.goal().record()->cause, GoalCause::checkpointStalled);
    EXPECT_EQ(GoalControllerProbe::claims(d.goal()), 0u);
    EXPECT_EQ(GoalControllerProbe::lastCheckpointTurn(d.goal()), 0);
    // The pause takes effect here: the following turn gives no prompt to go on with.
    EXPECT_FALSE(d.turn(1, 28));
  }
}

TEST(GoalCheckpoint, ASuccessBetweenFailuresStartsTheCountAgain) {
  Driver d;
  d.arm();
  auto checkpointTurn = [&](std::int64_t turn, bool succeeds) {
    const std::string ref = d.fact();
    d.verifier->add(verdict("not_met"));
    // The failing answer contains no JSON object at all, so no claims can be read from it.
    d.verifier->add(test::script::text(succeeds ? checkpointAnswer({ref}) : "no claims today"));
    ASSERT_TRUE(d.turn(1, turn));
  };
  checkpointTurn(25, false);
  checkpointTurn(26, false);
  checkpointTurn(27, true);
  EXPECT_EQ(GoalControllerProbe::checkpointStalls(d.goal()), 0);
  // The success at turn 27 makes the next checkpoint due from turn 52 on, so 53 and 54 both try
  // and fail. That makes four failures in all but never three in a row, and the goal stays active.
  checkpointTurn(53, false);
  checkpointTurn(54, false);
  EXPECT_EQ(d.goal().record()->status, GoalStatus::active);
}

TEST(GoalCheckpoint, TimesOutAfterTheOptionsSeconds) {
  // The second value differs from the default to show that the option is really used.
  for (std::int64_t seconds : {GoalOptions::defaultCheckpointSeconds, std::int64_t{45}}) {
    SCOPED_TRACE(seconds);
    GoalOptions options;
    options.checkpointTimeoutSeconds = seconds;
    Driver d(options);
    d.arm();
    d.fact();
    d.verifier->add(verdict("not_met"));
    d.verifier->add(Script{ScriptStep::Stall{}});
    // The turn blocks until the test clock moves, so it runs on another thread while this one
    // advances the time.
    auto pending = std::async(std::launch::async, [&] { return d.turn(1, 25); });
    ASSERT_TRUE(waitForSleepsOf(*d.clock, {std::chrono::seconds(seconds)}));  // the checkpoint's timer waits
    // One millisecond before the limit nothing wakes; the last millisecond wakes exactly the
    // time-out.
    EXPECT_EQ(d.clock->advance(std::chrono::seconds(seconds) - 1ms), 0);
    EXPECT_EQ(d.clock->advance(1ms), 1);
    // A time-out is a failed checkpoint, not a failed turn, so the run still gets its next prompt.
    EXPECT_TRUE(pending.get());
    EXPECT_EQ(d.goal().record()->lastReason,
              "checkpoint: goal: verifier timed out after " + std::to_string(seconds) + "s");
  }
}

TEST(GoalCheckpoint, ANewGoalStartsFromTheSessionsLastCheckpoint) {
  Driver d;
  d.arm();
  const std::string ref = d.fact();
  d.verifier->add(verdict("not_met"));
  d.verifier->add(test::script::text(checkpointAnswer({ref})));
  ASSERT_TRUE(d.turn(1, 60));
  ASSERT_EQ(GoalControllerProbe::lastCheckpointTurn(d.goal()), 60);

  d.arm("the next goal");
  d.fact();
  for (int i = 0; i < 2; ++i) d.verifier->add(verdict("not_met"));
  // Counting goes on from turn 60, not from 0: 80 and 84 are 20 and 24 turns later and ask for
  // verdicts alone, which makes 2 + 2 calls. At turn 85 a checkpoint is due, and its call is
  // counted even though "{}" holds no claims.
  ASSERT_TRUE(d.turn(1, 80));
  ASSERT_TRUE(d.turn(1, 84));
  EXPECT_EQ(d.verifierCalls(), 4u);
  d.verifier->add(verdict("not_met"));
  d.verifier->add(test::script::text("{}"));
  ASSERT_TRUE(d.turn(1, 85));
  EXPECT_EQ(d.verifierCalls(), 6u);
}

}  // namespace
}  // namespace quv::goals
