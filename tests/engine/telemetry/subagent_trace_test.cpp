// A subagent's spans inside its parent's trace: the agent span under the tool span of the call that
// started it, the subagent's own tool and model-call spans below it, and a finish that acts once.
#include "engine/telemetry/subagent_trace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "engine/base/sha256.h"
#include "trace_fixture.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::attr;
using test::TraceRig;
namespace ev = test::events;
using Subtype = RunResult::Subtype;

std::string toolSpanOf(const RunTrace& trace, const std::string& id, int occurrence) {
  return SHA256::hex(trace.traceID + "/" + std::to_string(occurrence) + "/" + id).substr(0, 16);
}

TEST(SubagentTrace, HangsUnderTheToolSpanOfItsCall) {
  TraceRig rig(test::langfuseOptions());
  EXPECT_EQ(rig.trace->subagent("", "helper", "look"), nullptr);

  // An earlier turn used the same tool-use id.
  rig.trace->observe(ev::started("call_0"));
  rig.trace->observe(ev::finished("call_0"));
  rig.trace->observe(ev::started("call_0", "Agent"));
  auto sub = rig.trace->subagent("call_0", "helper", "look around");
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(test::isHex(sub->spanID, 16));
  EXPECT_EQ(sub->parentSpanID, toolSpanOf(*rig.trace, "call_0", 2));
  // The subagent's own provider numbers its calls from call_0 too.
  sub->observe(ev::started("call_0", "Grep"));
  rig.clock.advance(1s);
  sub->observe(ev::finished("call_0", "3 matches"));
  sub->modelCall(ModelCallRecord{.model = "m2", .start = rig.clock.now(), .end = rig.clock.now() + 1s});
  sub->observe(ev::result(Subtype::success, std::nullopt, "stop"));
  rig.trace->observe(ev::finished("call_0", "helper said hi"));

  auto spans = rig.trace->spans();
  ASSERT_EQ(spans.size(), 6u);  // root, Read, agent, Grep, model, Agent
  const TraceSpan& agent = spans[2];
  const TraceSpan& grep = spans[3];
  const TraceSpan& model = spans[4];
  const TraceSpan& tool = spans[5];
  EXPECT_EQ(agent.spanID, sub->spanID);
  EXPECT_EQ(agent.parentSpanID, tool.spanID);
  EXPECT_EQ(tool.name, "Agent");
  EXPECT_EQ(grep.parentSpanID, agent.spanID);
  EXPECT_EQ(model.parentSpanID, agent.spanID);
  EXPECT_EQ(grep.spanID, toolSpanOf(*rig.trace, "call_0", 3));
  std::set<std::string> ids;
  for (const auto& s : spans) {
    EXPECT_EQ(s.traceID, rig.trace->traceID);
    ids.insert(s.spanID);
  }
  EXPECT_EQ(ids.size(), spans.size());
  EXPECT_EQ(attr(grep, "session.id"), JSONValue("S1"));
  EXPECT_EQ(model.name, "model");
}

TEST(SubagentTrace, AskedForBeforeItsCallStartIsObserved) {
  // The run's events reach the trace through the app, possibly after the tool has already started the
  // subagent; the call keeps the occurrence the subagent took for it.
  TraceRig rig(test::langfuseOptions());
  rig.trace->observe(ev::started("call_0"));
  rig.trace->observe(ev::finished("call_0"));
  auto sub = rig.trace->subagent("call_0", "helper", "p");
  sub->observe(ev::started("call_0", "Grep"));
  sub->observe(ev::finished("call_0"));
  rig.trace->observe(ev::started("call_0", "Agent"));
  sub->finish(std::nullopt);
  rig.trace->observe(ev::finished("call_0"));
  auto spans = rig.children();
  ASSERT_EQ(spans.size(), 4u);  // Read, agent, Grep, Agent
  EXPECT_EQ(spans[1].parentSpanID, spans[3].spanID);
  EXPECT_EQ(spans[2].parentSpanID, spans[1].spanID);
  EXPECT_NE(spans[2].spanID, spans[3].spanID);
  EXPECT_NE(spans[0].spanID, spans[3].spanID);
}

TEST(SubagentTrace, CallsNamedByTracedAnswersKeepTheirNumbersWhateverTheLag) {
  // The tracing provider names each answer's calls before the run starts them; the events that start
  // them may reach the trace much later, after a later turn already reused the id.
  TraceRig rig(test::langfuseOptions());
  rig.trace->announce({"call_0", "call_1"});
  rig.trace->announce({"call_0"});
  auto sub = rig.trace->subagent("call_0", "helper", "p");
  sub->announce({"call_0"});
  sub->observe(ev::started("call_0", "Grep"));
  sub->observe(ev::finished("call_0"));
  sub->finish(std::nullopt);
  for (const char* id : {"call_0", "call_1"}) {
    rig.trace->observe(ev::started(id));
    rig.trace->observe(ev::finished(id));
  }
  rig.trace->observe(ev::started("call_0", "Agent"));
  rig.trace->observe(ev::finished("call_0"));
  auto spans = rig.children();
  ASSERT_EQ(spans.size(), 5u);  // agent, Grep, Read, Read, Agent
  EXPECT_EQ(spans[0].parentSpanID, spans[4].spanID);
  EXPECT_EQ(spans[4].spanID, toolSpanOf(*rig.trace, "call_0", 2));
  EXPECT_EQ(spans[1].spanID, toolSpanOf(*rig.trace, "call_0", 3));
  EXPECT_EQ(spans[2].spanID, toolSpanOf(*rig.trace, "call_0", 1));
  std::set<std::string> ids;
  for (const auto& s : spans) ids.insert(s.spanID);
  EXPECT_EQ(ids.size(), spans.size());
}

TEST(SubagentTrace, FinishActsOnceAndFlushesTheParent) {
  TraceRig rig(TraceOptions::relay());
  rig.attachRecorder();
  rig.trace->observe(ev::started("t", "Agent"));
  auto sub = rig.trace->subagent("t", "helper", "p");
  sub->observe(ev::started("s"));
  sub->observe(ev::finished("s"));
  sub->observe(ev::result(Subtype::cancelled));  // the result event finishes it...
  sub->finish(std::nullopt);                     // ...and the runner's own finish does nothing more
  ASSERT_EQ(rig.sent.size(), 1u);
  ASSERT_EQ(rig.sent[0].size(), 2u);
  const TraceSpan& agent = rig.sent[0][0];
  EXPECT_EQ(agent.spanID, sub->spanID);
  EXPECT_EQ(agent.name, "agent helper");
  EXPECT_TRUE(agent.isError);
  EXPECT_EQ(attr(agent, "quv.result"), JSONValue("cancelled"));
  EXPECT_EQ(attr(agent, "langfuse.observation.type"), JSONValue("agent"));
  EXPECT_EQ(attr(agent, "langfuse.observation.input"), JSONValue("p"));
  EXPECT_EQ(attr(agent, "gen_ai.usage.input_tokens"), JSONValue(100));
  EXPECT_EQ(attr(agent, "session.id"), JSONValue("S1"));
  EXPECT_EQ(rig.sent[0][1].name, "tool Read");
  // Spans the subagent records after its finish stay with it.
  sub->observe(ev::started("late"));
  sub->observe(ev::finished("late"));
  rig.trace->flush();
  EXPECT_EQ(rig.sent.size(), 1u);
  EXPECT_EQ(sub->children().size(), 2u);
}

TEST(SubagentTrace, AgentSpanInTheLangfuseShape) {
  TraceRig rig(test::langfuseOptions(true));
  auto sub = rig.trace->subagent("t", "helper", "the whole prompt");
  auto unfinished = rig.trace->subagent("u", "other", "q");
  rig.clock.advance(2s);
  RunResult result;
  result.numTurns = 3;
  result.terminalReason = "stop";
  result.costUSD = 0.25;
  sub->finish(result);
  unfinished->finish(std::nullopt);
  auto spans = rig.children();
  ASSERT_EQ(spans.size(), 2u);
  const TraceSpan& agent = spans[0];
  EXPECT_EQ(agent.name, "helper");
  EXPECT_FALSE(agent.isError);
  EXPECT_EQ(agent.end - agent.start, 2s);
  EXPECT_EQ(attr(agent, "langfuse.observation.input"), JSONValue("the whole prompt"));
  EXPECT_EQ(attr(agent, "langfuse.observation.metadata.subtype"), JSONValue("success"));
  EXPECT_EQ(attr(agent, "langfuse.observation.metadata.num_turns"), JSONValue(3));
  EXPECT_EQ(attr(agent, "langfuse.observation.metadata.terminal_reason"), JSONValue("stop"));
  EXPECT_EQ(attr(agent, "langfuse.observation.metadata.cost_usd"), JSONValue(0.25));
  EXPECT_FALSE(attr(agent, "quv.result"));
  EXPECT_FALSE(attr(agent, "gen_ai.usage.input_tokens"));
  EXPECT_EQ(attr(spans[1], "langfuse.observation.metadata.subtype"), JSONValue("unfinished"));
  EXPECT_FALSE(spans[1].isError);
  EXPECT_FALSE(attr(spans[1], "langfuse.observation.metadata.num_turns"));
}

// A wall clock the test sets, backwards too (the system time can be set back under a run).
class SetClock final : public Clock {
 public:
  WallTime now() const override { return now_.load(); }
  MonoTime monotonic() const override { return MonoTime{}; }
  bool sleepFor(Duration, std::stop_token stop) override { return !stop.stop_requested(); }
  void set(WallTime t) { now_.store(t); }

 private:
  std::atomic<WallTime> now_{WallTime{std::chrono::seconds(1'800'000'000)}};
};

TEST(SubagentTrace, AnEndBeforeTheStartGivesNoLength) {
  SetClock clock;
  auto trace = std::make_shared<RunTrace>("S1", "p", TraceOptions::relay(), &clock);
  auto sub = trace->subagent("t", "helper", "p");
  const WallTime back = clock.now() - 5s;
  clock.set(back);
  sub->finish(std::nullopt);
  const TraceSpan agent = trace->spans().at(1);
  EXPECT_EQ(agent.start, back);
  EXPECT_EQ(agent.end, back);
  EXPECT_EQ(attr(agent, "quv.result"), JSONValue("unfinished"));
  EXPECT_FALSE(agent.isError);
}

}  // namespace
}  // namespace quv
