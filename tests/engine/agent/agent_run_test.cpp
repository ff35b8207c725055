/*
 * Runs a whole agent against scripted model answers and checks each run from several sides: the
 * events its caller gets, the records left in the session, and the requests the provider received.
 * Scripts are used up in the order they are added, one for each model call, so a test lays out the
 * conversation first and then starts the run. The cases cover how a run ends, what is injected at
 * the start of a turn, and runs that are refused, cancelled or dropped.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/agent/agent.h"
#include "engine/agent/prompt_queue.h"
#include "engine/agent/run_loop.h"
#include "engine/stream/run_registry.h"
#include "support/agent_rig.h"
#include "support/engine_events.h"
#include "support/fake_hooks.h"
#include "support/fake_tools.h"
#include "support/scripted_provider.h"
#include "support/session_fixture.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::FakeTool;
using test::RecordingHooks;
// Takes, in order, whether the hook blocks, the reason it gives, and text it adds to the context.
constexpr auto outcome = test::hookOutcome;
using test::Script;
using test::ScriptedProvider;
using test::SessionFixture;
using test::Kinds;
using test::kindsOf;
using test::resultOf;

// An agent with one read-only tool under the system text "sys".
struct Rig : test::AgentRig<> {
  std::shared_ptr<FakeTool> tool = std::make_shared<FakeTool>("Read");
  Rig() {
    config.tools = {tool};
    config.system = "sys";
  }
};

// Gives an empty string when the last block is not text, such as a tool result. The request needs
// a message and that message a block, because back() on an empty container is undefined.
std::string lastText(const ModelRequest& request) {
  const auto& blocks = request.messages.back().blocks;
  const auto* t = std::get_if<TextBlock>(&blocks.back());
  return t ? t->text : "";
}

TEST(AgentRun, PlainAnswer) {
  Rig rig;
  rig.config.preamble = "PRE";
  rig.provider->add(test::script::text("hi there"));
  auto events = rig.run("hello");
  EXPECT_EQ(kindsOf(events), (Kinds{"textDelta", "callUsage", "assistantMessage", "result"}));
  const RunResult& r = resultOf(events);
  EXPECT_EQ(r.subtype, RunResult::Subtype::success);
  EXPECT_EQ(r.numTurns, 1);
  EXPECT_EQ(r.terminalReason, "stop");
  EXPECT_EQ(r.lastCallTokens, 15);
  EXPECT_FALSE(r.errorKind);
  EXPECT_FALSE(r.stopReason);
  EXPECT_FALSE(r.costUSD);
  EXPECT_EQ(rig.session.kinds(), (Kinds{"system/init", "user", "assistant", "result"}));
  EXPECT_EQ(rig.session.meta().title, "hello");
  // The preamble goes in front of the first user message of the request, never into the transcript.
  auto requests = rig.provider->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].messages[0].blocks[0], Block(TextBlock{"PRE"}));
  EXPECT_EQ(requests[0].system, "sys");
  EXPECT_EQ(requests[0].model, "m1");
  EXPECT_EQ(requests[0].tools.size(), 1u);
  // kinds() lists the user record second, yet it sits at index 2 here: events() holds one more
  // entry in front of it.
  EXPECT_EQ(rig.session.events()[2].blocks, (std::vector<Block>{TextBlock{"hello"}}));
}

TEST(AgentRun, HowTheAnswerEndsTheRun) {
  // An empty message or stopReason is itself an expectation: the result must not carry one.
  struct Case {
    std::string name;
    Script script;
    bool withTools;
    RunResult::Subtype subtype;
    std::optional<std::string> message;
    std::optional<std::string> stopReason;
  };
  // A refusal wins over the tool call beside it and makes the run an error. Both spellings of the
  // output limit, max_tokens and length, are reported as max_tokens, and the limit wins over a
  // tool tag in the text. The tag alone is reported only when the run has tools and the tag stands
  // outside a code span.
  const Case cases[] = {
      {"refusal with a tool call",
       {ProviderEvent::block(ToolUseBlock{"t1", "Read", JSONObject{}}), ProviderEvent::finished("refusal")}, true,
       RunResult::Subtype::error, "the model declined this request (refusal)", std::nullopt},
      {"output limit", test::script::text("cut", "max_tokens"), true, RunResult::Subtype::success, std::nullopt,
       "max_tokens"},
      {"length", test::script::text("cut", "length"), false, RunResult::Subtype::success, std::nullopt, "max_tokens"},
      {"tag written as text", test::script::text("<tool_use>{}</tool_use>"), true, RunResult::Subtype::success,
       std::nullopt, "pseudo_tool_call"},
      {"tag in a code span", test::script::text("use `<tool_use>` tags"), true, RunResult::Subtype::success,
       std::nullopt, std::nullopt},
      {"tag without tools", test::script::text("<tool_use>{}</tool_use>"), false, RunResult::Subtype::success,
       std::nullopt, std::nullopt},
      {"limit beats the tag", test::script::text("<tool_use>", "max_tokens"), true, RunResult::Subtype::success,
       std::nullopt, "max_tokens"},
  };
  for (const Case& c : cases) {
    Rig rig;
    if (!c.withTools) rig.config.tools.clear();
    rig.provider->add(c.script);
    auto events = rig.run("go");
    const RunResult& r = resultOf(events);
    EXPECT_EQ(r.subtype, c.subtype) << c.name;
    EXPECT_EQ(r.errorMessage, c.message) << c.name;
    EXPECT_EQ(r.stopReason, c.stopReason) << c.name;
    EXPECT_TRUE(rig.tool->inputs().empty()) << c.name;  // a refused answer runs no tool
    EXPECT_EQ(rig.session.kinds(), (Kinds{"system/init", "user", "assistant", "result"})) << c.name;
  }
}

TEST(AgentRun, ToolCallsRunAndTheRunContinues) {
  Rig rig;
  rig.provider->add(test::script::toolCall("t1", "Read", JSONObject{{"file_path", "a.txt"}}));
  rig.provider->add(test::script::text("done"));
  auto events = rig.run("read it");
  EXPECT_EQ(kindsOf(events), (Kinds{"callUsage", "assistantMessage", "toolStarted", "toolFinished", "textDelta",
                                    "callUsage", "assistantMessage", "result"}));
  // A permission decision is recorded even for a read-only tool that nobody is asked about, and
  // the tool's result is stored as a second user record.
  EXPECT_EQ(rig.session.kinds(),
            (Kinds{"system/init", "user", "assistant", "permission", "user", "assistant", "result"}));
  ASSERT_EQ(rig.tool->contexts().size(), 1u);
  EXPECT_EQ(rig.tool->contexts()[0].toolUseID, "t1");
  EXPECT_EQ(rig.provider->requests()[1].messages.back().blocks,
            (std::vector<Block>{ToolResultBlock{"t1", "ok", false}}));
  EXPECT_EQ(resultOf(events).numTurns, 2);
}

TEST(AgentRun, QueuedPromptsAreInjectedAtTurnStart) {
  Rig rig;
  auto queue = std::make_shared<PromptQueue>();
  // Entries that are blank are dropped, while the one with text keeps its leading space: the check
  // for blankness does not trim what it lets through.
  for (const char* p : {"  ", " worded", "\n"}) queue->append(p);
  rig.config.queued = [queue] { return queue->pop(); };
  auto hooks = std::make_shared<RecordingHooks>();
  rig.config.hooks = hooks;
  rig.provider->add(test::script::text("ok"));
  auto events = rig.run("first");
  EXPECT_EQ(kindsOf(events), (Kinds{"queuedPrompt", "textDelta", "callUsage", "assistantMessage", "result"}));
  EXPECT_EQ(std::get<EngineEvent::QueuedPrompt>(events[0].value).text, " worded");
  EXPECT_EQ(rig.session.kinds(), (Kinds{"system/init", "user", "user", "assistant", "result"}));
  EXPECT_TRUE(queue->snapshot().empty());
  EXPECT_EQ(lastText(rig.provider->requests()[0]), " worded");
  std::vector<HookEvent> fired;
  // Keeps just the event of each pair. userPromptSubmit shows up once although two prompts reach
  // the model, so a queued prompt does not fire it.
  for (auto& [e, payload] : hooks->fired) fired.push_back(e);
  EXPECT_EQ(fired, (std::vector{HookEvent::sessionStart, HookEvent::userPromptSubmit, HookEvent::notification,
                                HookEvent::stop}));
}

// The notice is due when wrapUpTurns calls are left: after 7 of 10 calls 3 remain, so it goes into
// the eighth request, which has index 7.
TEST(AgentRun, WrapUpNoticeBeforeTheEighthOfTenCalls) {
  Rig rig;
  rig.config.maxTurns = 10;
  rig.config.wrapUpTurns = 3;
  // Twelve scripts for ten allowed calls: the turn limit has to end the run, not a lack of
  // answers.
  for (int i = 0; i < 12; ++i) rig.provider->add(test::script::toolCall("t" + std::to_string(i), "Read", JSONObject{}));
  auto events = rig.run("loop");
  EXPECT_EQ(resultOf(events).subtype, RunResult::Subtype::errorMaxTurns);
  EXPECT_EQ(resultOf(events).terminalReason, "max_turns");
  auto requests = rig.provider->requests();
  ASSERT_EQ(requests.size(), 10u);
  const std::string notice = Agent::wrapUpNotice(3, 10);
  EXPECT_TRUE(notice.starts_with("[turn limit] This run is close to its turn limit: 3 of 10 model calls left. "));
  // Counts the notice over the whole conversation of each request. Zero before index 7 shows it is
  // not early; exactly one from there on shows it stays in the history and is not added again at 2
  // and 1 calls left.
  for (std::size_t i = 0; i < requests.size(); ++i) {
    int seen = 0;
    for (const auto& m : requests[i].messages) {
      for (const auto& b : m.blocks) seen += b == Block(TextBlock{notice}) ? 1 : 0;
    }
    EXPECT_EQ(seen, i >= 7 ? 1 : 0) << "request " << i;
  }
  EXPECT_EQ(lastText(requests[7]), notice);
}

// Traces of the rule with compactAt 1000: an estimate of 1000 compacts with limit 1000, whether
// the last call used 1200 or 900. A last call of 1200 is over the threshold too, but needs an
// estimate of at least half the threshold: 500 compacts with limit 1, 499 does not. With a last
// call of 900 an estimate of 999 is not enough. A compactAt of 0 or below turns the check off.
TEST(AgentRun, CompactionCheck) {
  struct Case {
    std::int64_t compactAt, lastCall, estimate;
    std::optional<std::int64_t> limit;
  };
  const Case cases[] = {
      {0, 5000, 5000, std::nullopt},  {-1, 5000, 5000, std::nullopt}, {1000, 1200, 499, std::nullopt},
      {1000, 1200, 500, 1},           {1000, 1200, 1000, 1000},       {1000, 900, 999, std::nullopt},
      {1000, 900, 1000, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compactionLimit(c.compactAt, c.lastCall, c.estimate), c.limit)
        << c.compactAt << " " << c.lastCall << " " << c.estimate;
  }
}

TEST(AgentRun, CompactionAtTurnStart) {
  Rig rig;
  rig.config.compactAt = 1;
  rig.provider->add(test::script::text("summary of it"));  // the compaction's summary call
  rig.provider->add(test::script::text("answer"));
  auto events = rig.run("a prompt long enough");
  // The summary call sends no text or usage events of its own; all that shows of it is compacted.
  EXPECT_EQ(kindsOf(events), (Kinds{"compacted", "textDelta", "callUsage", "assistantMessage", "result"}));
  EXPECT_EQ(rig.session.kinds(), (Kinds{"system/init", "user", "compact", "assistant", "result"}));
  auto requests = rig.provider->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].tools.empty());
  EXPECT_EQ(requests[1].messages.size(), 2u);  // the summary, then the kept prompt
}

TEST(AgentRun, BlockingStopHookRunsUntilTheTurnLimit) {
  Rig rig;
  rig.config.maxTurns = 3;
  auto hooks = std::make_shared<RecordingHooks>();
  // Blocks at every stop and lets the other events through, so no answer can end the run.
  hooks->answer = [](HookEvent e) { return outcome(e == HookEvent::stop, "keep going", ""); };
  rig.config.hooks = hooks;
  for (int i = 0; i < 5; ++i) rig.provider->add(test::script::text("answer"));
  auto events = rig.run("go");
  EXPECT_EQ(resultOf(events).subtype, RunResult::Subtype::errorMaxTurns);
  auto requests = rig.provider->requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(lastText(requests[1]), "stop hook: keep going");
  // The third block is recorded before the turn limit ends the run.
  EXPECT_EQ(rig.session.kinds(), (Kinds{"system/init", "user", "assistant", "user", "assistant", "user", "assistant",
                                        "user", "result"}));
}

TEST(AgentRun, RunsRefusedBeforeTheirFirstTurn) {
  {  // images for a model without image support: one event, nothing read or written
    Rig rig;
    rig.config.noImages = true;
    auto events = rig.run("look", {PreparedImage{"image/png", "AAAA", 1, 1}});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(resultOf(events).errorMessage, std::string(Agent::imagesRefused));
    EXPECT_EQ(resultOf(events).terminalReason, "error");
    EXPECT_TRUE(rig.session.kinds().empty());
    EXPECT_TRUE(rig.provider->requests().empty());
  }
  {  // a malformed rule
    Rig rig;
    // The parenthesis is never closed, so the rule fails to parse, and this is found before the
    // first record is written.
    rig.config.rules.allow = {"Bash("};
    auto events = rig.run("x");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(resultOf(events).subtype, RunResult::Subtype::error);
    EXPECT_TRUE(resultOf(events).errorMessage);
    EXPECT_TRUE(rig.session.kinds().empty());
  }
  {  // a transcript that cannot be read (no header line)
    Rig rig;
    // The temporary stream closes at the end of the statement, so the broken content is written
    // out before the run opens the transcript.
    std::ofstream(*rig.session.store.transcriptPath(rig.session.id), std::ios::trunc) << "{not json\n";
    auto events = rig.run("x");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(resultOf(events).subtype, RunResult::Subtype::error);
    EXPECT_TRUE(rig.provider->requests().empty());
  }
  {  // a missing meta file
    Rig rig;
    std::filesystem::remove(rig.session.dir.path() / "sessions" / rig.session.id / "meta.json");
    auto events = rig.run("x");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(resultOf(events).subtype, RunResult::Subtype::error);
    EXPECT_EQ(resultOf(events).numTurns, 0);
    EXPECT_TRUE(rig.session.kinds().empty());
  }
  {  // a blocked prompt leaves only a result record and an untouched meta file
    Rig rig;
    auto hooks = std::make_shared<RecordingHooks>();
    hooks->answer = [](HookEvent e) { return outcome(e == HookEvent::userPromptSubmit, "nope", ""); };
    rig.config.hooks = hooks;
    const SessionMeta before = rig.session.meta();
    auto events = rig.run("x");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(resultOf(events).errorMessage, "prompt blocked by hook: nope");
    EXPECT_EQ(resultOf(events).terminalReason, "prompt_blocked");
    EXPECT_EQ(rig.session.kinds(), (Kinds{"result"}));
    EXPECT_EQ(rig.session.meta(), before);
  }
}

TEST(AgentRun, CancelledBeforeTheFirstTurn) {
  Rig rig;
  std::stop_source stop;
  // Stop is requested before the run begins, so no model call happens and the rig needs no script.
  // The prompt is still recorded.
  stop.request_stop();
  std::vector<EngineEvent> events;
  // runHere hands the result back as its return value and not as an event, which is why the list
  // stays empty.
  RunResult r = rig.agent().runHere("x", {}, {}, [&](EngineEvent e) { events.push_back(std::move(e)); },
                                  stop.get_token());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(r.subtype, RunResult::Subtype::cancelled);
  EXPECT_EQ(r.terminalReason, "interrupted");
  EXPECT_EQ(rig.session.kinds(), (Kinds{"system/init", "user", "result"}));
  EXPECT_EQ(rig.session.lastResult()->subtype, RunResult::Subtype::cancelled);
}

TEST(AgentRun, DroppingTheStreamAfterTheFirstDeltaCancelsTheRun) {
  Rig rig;
  // Stall keeps the model's stream open after its first delta, so the run is still in progress
  // when the test drops its stream.
  rig.provider->add(Script{ProviderEvent::textDelta("par"), test::ScriptStep::Stall{}});
  {
    // The inner scope ends the stream's life at its closing brace, and this destruction is what
    // cancels the run.
    EngineStream stream = rig.agent().run("x");
    auto first = stream.popFor(20s);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.value->kindName(), "textDelta");
  }
  // The run winds down after the stream is gone; reading the session before the registry is idle
  // would race with its last records.
  ASSERT_TRUE(RunRegistry::shared().waitIdle(20s));
  EXPECT_EQ(RunRegistry::shared().active(), 0u);
  EXPECT_EQ(rig.session.kinds(), (Kinds{"system/init", "user", "result"}));
  auto result = rig.session.lastResult();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->subtype, RunResult::Subtype::cancelled);
  EXPECT_EQ(result->terminalReason, "interrupted");
}

TEST(AgentRun, QuitStopsRunningRunsWhichStillRecordTheirOutcome) {
  Rig rig;
  rig.provider->add(Script{ProviderEvent::textDelta("par"), test::ScriptStep::Stall{}});
  // The stream stays alive to the end of the test, so the cancel can come only from stopAll.
  EngineStream stream = rig.agent().run("x");
  ASSERT_TRUE(stream.popFor(20s));
  EXPECT_TRUE(RunRegistry::shared().stopAll(20s));
  std::vector<std::string> rest;
  while (auto e = stream.popFor(20s)) rest.emplace_back(e.value->kindName());
  EXPECT_EQ(rest, (Kinds{"result"}));
  EXPECT_EQ(rig.session.lastResult()->subtype, RunResult::Subtype::cancelled);
}

TEST(AgentRun, TheRunWritesOnlyItsOwnMetaFields) {
  Rig rig;
  rig.provider->add(test::script::toolCall("t1", "Read", JSONObject{}));
  rig.provider->add(test::script::text("done"));
  // While the run is busy the app changes the mode and the model.
  auto hooks = std::make_shared<RecordingHooks>();
  SessionFixture& session = rig.session;
  // The stop hook fires after the run has loaded the meta file and before it has ended. If the run
  // wrote its earlier copy back whole, the mode, model and allowed tools set here would be lost.
  hooks->answer = [&session](HookEvent e) {
    if (e == HookEvent::stop) {
      SessionMeta changed = session.meta();
      changed.permissionMode = "plan";
      changed.model = "m2";
      changed.sessionAllowedTools = {"Bash(ls)"};
      EXPECT_TRUE(session.store.writeMeta(changed));
    }
    return HookOutcome{};
  };
  rig.config.hooks = hooks;
  rig.run("a title that the run sets");
  const SessionMeta after = rig.session.meta();
  EXPECT_EQ(after.permissionMode, "plan");
  EXPECT_EQ(after.model, "m2");
  EXPECT_EQ(after.sessionAllowedTools, (std::vector<std::string>{"Bash(ls)"}));
  EXPECT_EQ(after.title, "a title that the run sets");
}

TEST(AgentRun, ProviderFailureEndsTheRunWithItsKind) {
  Rig rig;
  // The first cut stream of a turn is retried; the second ends the run.
  for (int i = 0; i < 2; ++i) {
    rig.provider->add(Script{ProviderEvent::textDelta("x"), test::ScriptStep::Fail{ModelError(
                                                                ProviderError::streamCut(StreamEnd::truncated, "m1", 0))}});
  }
  auto events = rig.run("x");
  const RunResult& r = resultOf(events);
  EXPECT_EQ(r.subtype, RunResult::Subtype::error);
  EXPECT_EQ(r.errorKind, "truncated");
  EXPECT_EQ(r.errorMessage, "provider: m1: the model's reply was cut off: the stream closed before its end signal");
  EXPECT_EQ(rig.session.kinds(), (Kinds{"system/init", "user", "result"}));
}

TEST(Agent, PreambleAndOmittedImages) {
  const Message user1{Role::user, {TextBlock{"a"}, ImageBlock{"image/png", "AA"}}};
  const Message user2{Role::user, {TextBlock{"b"}}};
  const Message answer{Role::assistant, {TextBlock{"c"}}};
  EXPECT_EQ(Agent::withPreamble(std::nullopt, {user1}), std::vector{user1});
  EXPECT_EQ(Agent::withPreamble(std::string(), {user1}), std::vector{user1});
  // Without a user message there is no place for the preamble, and the list comes back unchanged.
  EXPECT_EQ(Agent::withPreamble("P", {answer}), std::vector{answer});
  // The first user message is at index 1, behind an answer. It alone gets the preamble, as a new
  // block in front of its own.
  auto with = Agent::withPreamble("P", {answer, user2, user1});
  EXPECT_EQ(with[1].blocks, (std::vector<Block>{TextBlock{"P"}, TextBlock{"b"}}));
  EXPECT_EQ(with[2], user1);
  // An image is replaced by a text block in the same place, so the block count does not change,
  // and a message with no blocks stays empty.
  auto omitted = Agent::omittingImages({user1, Message{Role::user, {}}});
  EXPECT_EQ(omitted[0].blocks, (std::vector<Block>{TextBlock{"a"}, TextBlock{std::string(Agent::imageOmitted)}}));
  EXPECT_TRUE(omitted[1].blocks.empty());
}

TEST(PromptQueue, Operations) {
  PromptQueue q;
  EXPECT_EQ(q.pop(), std::nullopt);
  q.append("one");
  q.append("two");
  EXPECT_EQ(q.pop(), "one");
  EXPECT_EQ(q.takeAll(), std::vector<std::string>{"two"});
  EXPECT_TRUE(q.snapshot().empty());
  q.set({"x", "y"});
  // set replaces the content and does not append, so an empty list clears the queue.
  q.set({});
  EXPECT_TRUE(q.snapshot().empty());
}

}  // namespace
}  // namespace quv
