/*
 * Checks the steps around a model call: what the start hooks and the preamble put in front, what
 * is injected at turn start, what can keep a run going at its end, and which tools and limits the
 * request carries. The tests fill the config with small fakes, run the agent on scripted answers
 * and then compare the provider's requests with the events and session records. The last part
 * covers warming, which sends a request without starting a run.
 */
#include <gtest/gtest.h>

#include "engine/agent/agent.h"
#include "support/agent_rig.h"
#include "support/engine_events.h"
#include "support/fake_hooks.h"
#include "support/fake_tools.h"
#include "support/scripted_provider.h"
#include "support/session_fixture.h"

namespace quv {
namespace {

using test::FakeTool;
using test::RecordingHooks;
constexpr auto outcome = test::hookOutcome;
using test::ScriptedProvider;
using test::SessionFixture;
using test::Kinds;
using test::kindsOf;
using test::resultOf;

// An agent with one read-only tool and no system text.
struct Rig : test::AgentRig<> {
  Rig() { config.tools = {std::make_shared<FakeTool>("Read")}; }
};

std::vector<std::string> toolNames(const ModelRequest& r) {
  std::vector<std::string> out;
  for (const auto& t : r.tools) out.push_back(t.name);
  return out;
}

TEST(RunStart, HooksOfANewSessionAndItsPreamble) {
  Rig rig;
  auto hooks = std::make_shared<RecordingHooks>();
  // Only sessionStart adds text; its "C" is joined to the preamble "P" by a blank line.
  hooks->answer = [](HookEvent e) { return outcome(false, "", e == HookEvent::sessionStart ? "C" : ""); };
  rig.config.hooks = hooks;
  rig.config.preamble = "P";
  rig.provider->add(test::script::text("a"));
  rig.provider->add(test::script::text("b"));
  rig.run("first");
  ASSERT_GE(hooks->fired.size(), 2u);
  EXPECT_EQ(hooks->fired[0], std::pair(HookEvent::sessionStart, JSONValue(JSONObject{{"source", "startup"}})));
  EXPECT_EQ(hooks->fired[1], std::pair(HookEvent::userPromptSubmit, JSONValue(JSONObject{{"prompt", "first"}})));
  EXPECT_EQ(rig.provider->requests()[0].messages[0].blocks[0], Block(TextBlock{"P\n\nC"}));

  // Clearing makes index 0 the first hook of the second run. The provider's requests are not
  // cleared, so that run's request has index 1.
  hooks->fired.clear();
  rig.run("second");  // the session has a conversation now
  ASSERT_FALSE(hooks->fired.empty());
  EXPECT_EQ(hooks->fired[0].first, HookEvent::userPromptSubmit);
  // Text from sessionStart lasts for the run that fired it; the second request has the preamble
  // alone.
  EXPECT_EQ(rig.provider->requests()[1].messages[0].blocks[0], Block(TextBlock{"P"}));
  EXPECT_EQ(rig.provider->requests()[1].messages.size(), 3u);  // first, its answer, second
}

TEST(RunStart, PromptBlocksTitleAndCost) {
  Rig rig;
  rig.config.cost = [](std::int64_t in, std::int64_t out) { return static_cast<double>(in + out) / 100; };
  SessionMeta titled = rig.session.meta();
  titled.title = "";
  ASSERT_TRUE(rig.session.store.writeMeta(titled));
  rig.provider->add(test::script::text("seen"));
  const PreparedImage a{"image/png", "AA", 1, 1}, b{"image/gif", "BB", 1, 1};
  auto events = rig.run("look", {a, b}, {"file text"});
  const std::vector<Block> want = {TextBlock{"look"}, ImageBlock{"image/png", "AA"}, ImageBlock{"image/gif", "BB"},
                                   TextBlock{"file text"}};
  EXPECT_EQ(rig.session.events()[2].blocks, want);
  EXPECT_EQ(rig.session.meta().title, "");  // an empty title is a title
  // The script's call uses 15 tokens in all, and the callback gives 15 / 100 = 0.15.
  EXPECT_EQ(resultOf(events).costUSD, 0.15);
}

TEST(TurnStart, NoticesAndDiagnosticsInOrder) {
  class Diagnostics final : public DiagnosticsService {
   public:
    std::optional<std::string> drain(std::stop_token) override { return std::exchange(pending, std::nullopt); }
    void afterEdit(std::string_view) override {}
    std::optional<std::string> pending = "a.cpp:1: error";
  };
  Rig rig;
  auto diagnostics = std::make_shared<Diagnostics>();
  rig.config.diagnostics = diagnostics;
  int notices = 0;
  // The first call gives a real notice and the later ones a blank text, which must not become an
  // event or a record.
  rig.config.taskNotifications = [&notices]() -> std::optional<std::string> {
    return notices++ == 0 ? std::optional<std::string>("task done") : std::optional<std::string>(" \n");
  };
  rig.provider->add(test::script::text("ok"));
  auto events = rig.run("go");
  EXPECT_EQ(kindsOf(events), (Kinds{"taskNotification", "diagnosticsInjected", "textDelta", "callUsage",
                                    "assistantMessage", "result"}));
  // Three user records: the prompt, then the task notice, then the diagnostics, each on its own.
  EXPECT_EQ(rig.session.kinds(), (Kinds{"system/init", "user", "user", "user", "assistant", "result"}));
}

TEST(TurnEnd, GoalKeepsTheRunGoing) {
  class Goal final : public GoalController {
   public:
    void startRun() override { ++starts; }
    // Asks for one more turn the first time and ends the run the second time by returning nothing.
    // The arguments are kept so the test can check the counters.
    std::optional<std::string> nextTurn(const std::string& finalText, std::int64_t segmentTools, std::int64_t turns,
                                        const Usage&, std::stop_token) override {
      asked.push_back({finalText, segmentTools, turns});
      if (asked.size() == 1) return "keep at it";
      return std::nullopt;
    }
    int starts = 0;
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> asked;
  };
  Rig rig;
  auto goal = std::make_shared<Goal>();
  rig.config.goal = goal;
  rig.provider->add(test::script::toolCall("t1", "Read", JSONObject{}));
  rig.provider->add(test::script::text("first"));
  rig.provider->add(test::script::text("second"));
  auto events = rig.run("go");
  EXPECT_EQ(resultOf(events).subtype, RunResult::Subtype::success);
  EXPECT_EQ(goal->starts, 1);
  using Asked = std::tuple<std::string, std::int64_t, std::int64_t>;
  // The first question comes after 2 model calls and 1 tool use. The second reads 0 tools and 3
  // calls: the tool count starts again after the goal's turn, while the turns count for the whole
  // run.
  EXPECT_EQ(goal->asked, (std::vector<Asked>{{"first", 1, 2}, {"second", 0, 3}}));
  Kinds kinds = kindsOf(events);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "goalTurn"), 1);
  EXPECT_EQ(rig.provider->requests()[2].messages.back(), (Message{Role::user, {TextBlock{"keep at it"}}}));
}

TEST(Turn, LateToolsMerge) {
  Rig rig;
  rig.config.tools = {std::make_shared<FakeTool>("Read"), std::make_shared<FakeTool>("mcp__old"),
                     std::make_shared<FakeTool>("Grep")};
  rig.config.rules.deny = {"mcp__hidden"};
  rig.config.laterTools = [](std::stop_token) {
    return std::vector<std::shared_ptr<Tool>>{std::make_shared<FakeTool>("mcp__new"), std::make_shared<FakeTool>("Read"),
                                              std::make_shared<FakeTool>("mcp__hidden"),
                                              std::make_shared<FakeTool>("mcp__new")};
  };
  rig.provider->add(test::script::text("ok"));
  rig.run("go");
  // Read, mcp__old and Grep meet the later mcp__new, Read, mcp__hidden and mcp__new. The late list
  // replaces the old mcp__ tool, a name already present is not added twice, and the deny rule
  // removes mcp__hidden.
  EXPECT_EQ(toolNames(rig.provider->requests()[0]), (std::vector<std::string>{"Read", "Grep", "mcp__new"}));
}

TEST(Turn, EveryModelCallCarriesTheRunsIdleLimit) {
  // Runs once with no limit and once with 42, since an unset limit must arrive unset and not as
  // some default.
  for (const std::optional<double> idle : {std::optional<double>(), std::optional<double>(42)}) {
    Rig rig;
    rig.config.streamIdle = idle;
    rig.provider->add(test::script::text("ok"));
    rig.run("go");
    ASSERT_EQ(rig.provider->requests().size(), 1u);
    EXPECT_EQ(rig.provider->requests()[0].idleSeconds, idle);
  }
}

TEST(Turn, CompactionThatFailsOrIsVetoed) {
  {
    Rig rig;
    rig.config.compactAt = 1;
    // This failure hits the summary call, and the second script is the real answer: a compaction
    // that fails costs a request but not the run.
    rig.provider->add(test::Script{test::ScriptStep::Fail{ModelError(ProviderError::http(500, "down"))}});
    rig.provider->add(test::script::text("answer"));
    auto events = rig.run("a prompt long enough to compact");
    EXPECT_EQ(events[0], (EngineEvent{EngineEvent::CompactFailed{"http(status: 500, body: \"down\")"}}));
    EXPECT_EQ(resultOf(events).subtype, RunResult::Subtype::success);
    ASSERT_EQ(rig.provider->requests().size(), 2u);
    EXPECT_EQ(rig.provider->requests()[1].messages.size(), 1u);  // the uncompacted prompt
    EXPECT_EQ(rig.session.kinds(), (Kinds{"system/init", "user", "assistant", "result"}));
  }
  {
    Rig rig;
    rig.config.compactAt = 1;
    auto hooks = std::make_shared<RecordingHooks>();
    hooks->answer = [](HookEvent e) { return outcome(e == HookEvent::preCompact, "no", ""); };
    rig.config.hooks = hooks;
    // One script is enough, because the veto comes before the summary call.
    rig.provider->add(test::script::text("answer"));
    auto events = rig.run("a prompt long enough to compact");
    EXPECT_EQ(kindsOf(events), (Kinds{"textDelta", "callUsage", "assistantMessage", "result"}));
    EXPECT_EQ(hooks->fired[2].first, HookEvent::preCompact);
    EXPECT_EQ(rig.provider->requests().size(), 1u);
  }
}

TEST(Turn, UsageWithoutTokensAndAnEmptyAnswer) {
  Rig rig;
  // The second report is empty. The run's input total keeps the 300 from the first, while the last
  // call counts as having no known token number. Both reports lead to a single callUsage event.
  rig.provider->add(test::Script{ProviderEvent::usage(Usage{300, 20}), ProviderEvent::usage(Usage{}),
                                 ProviderEvent::finished()});
  auto events = rig.run("go");
  EXPECT_EQ(kindsOf(events), (Kinds{"callUsage", "assistantMessage", "result"}));
  EXPECT_EQ(std::get<EngineEvent::AssistantMessage>(events[1].value).message, (Message{Role::assistant, {}}));
  const RunResult& r = resultOf(events);
  EXPECT_EQ(r.usage.inputTokens, 300);
  EXPECT_FALSE(r.lastCallTokens);  // the last report had no tokens
  // The empty answer is sent as an event but not recorded in the session.
  EXPECT_EQ(rig.session.kinds(), (Kinds{"system/init", "user", "result"}));
}

// Notes the warm requests it gets; stream() closes its channel at once, so a call to it would end
// with no events.
class WarmProvider final : public WarmableProvider {
 public:
  ProviderStream stream(ModelRequest) override {
    auto [sink, stream] = makeChannel<ProviderEvent, ModelError>();
    sink.close();
    return std::move(stream);
  }
  void warm(const ModelRequest& request) override { warmed.push_back(request); }
  std::vector<ModelRequest> warmed;
};

TEST(Agent, Warm) {
  Rig rig;
  auto provider = std::make_shared<WarmProvider>();
  rig.config.provider = provider;
  rig.config.system = "sys";
  rig.config.maxTokens = 99;
  rig.agent().warm();
  ASSERT_EQ(provider->warmed.size(), 1u);
  EXPECT_EQ(provider->warmed[0].model, "m1");
  EXPECT_EQ(provider->warmed[0].system, "sys");
  EXPECT_EQ(provider->warmed[0].maxTokens, 99);
  EXPECT_TRUE(provider->warmed[0].messages.empty());
  EXPECT_EQ(toolNames(provider->warmed[0]), std::vector<std::string>{"Read"});

  // Neither config may add a warm request: one denies the rig's only tool, the other names a
  // session that the rig did not create. The count therefore stays at 1 from the call above.
  AgentConfig hidden = rig.config;
  hidden.rules.deny = {"Read"};
  Agent(hidden).warm();
  AgentConfig missing = rig.config;
  missing.sessionID = "00000000-0000-4000-8000-000000000000";
  Agent(missing).warm();
  EXPECT_EQ(provider->warmed.size(), 1u);
}

}  // namespace
}  // namespace quv
