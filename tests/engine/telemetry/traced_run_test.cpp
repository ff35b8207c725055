// A traced run from end to end, as the app drives it: the run's provider wrapped in the tracing
// provider, the provisional root exported at once, every event observed, and after the last one the
// exporter attached and the trace flushed to a loopback collector. A tool call starts a subagent that
// is traced inside the run. The model numbers its calls call_0 in every turn, as OpenAI-compatible
// servers and Ollama do, and the events reach the trace only after the run (the app's observation can
// lag the run by any amount).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/agent/agent.h"
#include "engine/base/base64.h"
#include "engine/json/json_members.h"
#include "engine/telemetry/otlp_exporter.h"
#include "engine/telemetry/tracing_provider.h"
#include "support/engine_events.h"
#include "support/fake_collector.h"
#include "support/fake_tools.h"
#include "support/scripted_provider.h"
#include "support/session_fixture.h"
#include "trace_fixture.h"

namespace quv {
namespace {

using test::FakeTool;
using test::ScriptedProvider;
namespace script = test::script;

// The subagent launcher as its runner will drive it: a nested agent run on the calling thread, its
// provider traced into a subagent trace of the parent run, every event observed, finished at the end.
class DelegateTool final : public Tool {
 public:
  DelegateTool(std::shared_ptr<RunTrace> trace, SessionStore store, std::string sessionID,
               std::shared_ptr<ModelProvider> provider)
      : trace_(std::move(trace)),
        store_(std::move(store)),
        sessionID_(std::move(sessionID)),
        provider_(std::move(provider)) {}

  ToolSpec spec() const override {
    return {"Agent", "delegate", JSONObject{{"type", "object"}, {"properties", JSONObject{}}}};
  }
  bool isReadOnly() const override { return true; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override {
    const std::string prompt = json_members::stringMember(input, "prompt").value_or("");
    auto sub = trace_->subagent(context.toolUseID, "helper", prompt);
    if (!sub) return ToolOutput::error("no subagent trace");
    Agent nested(AgentConfig{.store = store_,
                             .sessionID = sessionID_,
                             .provider = std::make_shared<TracingProvider>(provider_, trace_, sub),
                             .tools = {std::make_shared<FakeTool>("Read", ToolOutput{"child read", false, {}})}});
    RunResult result = nested.runHere(
        prompt, {}, {}, [&](const EngineEvent& e) { sub->observe(e); }, stop);
    sub->finish(result);
    return ToolOutput{"helper finished", false, {}};
  }

 private:
  std::shared_ptr<RunTrace> trace_;
  SessionStore store_;
  std::string sessionID_;
  std::shared_ptr<ModelProvider> provider_;
};

std::string text(const JSONValue& object, std::string_view key) {
  const JSONValue* v = object.find(key);
  return v && v->asString() ? *v->asString() : "";
}

TEST(TracedRun, ExportsOneTreeWithValidLinksAndUniqueIds) {
  test::SessionFixture session;
  auto child = session.store.create(session.dir.path().string(), "m1", "default", std::chrono::system_clock::now());
  ASSERT_TRUE(child);

  // The trace's clock stands still, so no gap between calls becomes a "prepare" span by chance.
  ManualClock clock;
  auto trace = std::make_shared<RunTrace>(session.id, "look into it", test::langfuseOptions(true), &clock);
  test::FakeCollector collector("/api/public/otel/v1/traces", "Basic " + base64::encode("pk:sk"));
  const OTLPExporter exporter =
      OTLPExporter::langfuse(collector.baseURL(), "pk", "sk", "0.1.0", OTLPExporter::defaultHTTP());
  ASSERT_TRUE(exporter.exportSpans({trace->provisional()}));

  auto childModel = std::make_shared<ScriptedProvider>(std::vector<test::Script>{
      script::toolCall("call_0", "Read", JSONObject{{"path", "inner"}}), script::text("found it")});
  auto model = std::make_shared<ScriptedProvider>(std::vector<test::Script>{
      script::toolCall("call_0", "Read", JSONObject{{"path", "a"}}),
      script::toolCall("call_0", "Agent", JSONObject{{"prompt", "look deeper"}}), script::text("all done")});
  Agent agent(AgentConfig{.store = session.store,
                          .sessionID = session.id,
                          .provider = std::make_shared<TracingProvider>(model, trace),
                          .tools = {std::make_shared<FakeTool>("Read"),
                                    std::make_shared<DelegateTool>(trace, session.store, child->id, childModel)}});
  EngineStream stream = agent.run("look into it");
  const auto events = test::drain(stream);
  for (const EngineEvent& e : events) trace->observe(e);
  ASSERT_EQ(test::resultOf(events).subtype, RunResult::Subtype::success);
  bool delivered = true;
  trace->attach([&](std::vector<TraceSpan> spans) { delivered = exporter.exportSpans(spans) && delivered; });
  trace->flush();
  EXPECT_TRUE(delivered);
  EXPECT_EQ(collector.unauthorized(), 0u);

  // The first request carried the provisional root; the flush carried the whole tree.
  const auto batches = collector.batches();
  ASSERT_EQ(batches.size(), 2u);
  ASSERT_EQ(batches[0].size(), 1u);
  const JSONArray& tree = batches[1];
  std::map<std::string, JSONValue> byID;
  for (const JSONValue& span : tree) {
    EXPECT_EQ(text(span, "traceId"), trace->traceID);
    EXPECT_TRUE(byID.emplace(text(span, "spanId"), span).second) << "span id used twice: " << span.jsonString();
  }
  EXPECT_EQ(text(batches[0][0], "spanId"), trace->rootID);
  ASSERT_TRUE(byID.count(trace->rootID));
  std::multiset<std::string> names;
  for (const JSONValue& span : tree) {
    names.insert(text(span, "name"));
    if (text(span, "spanId") == trace->rootID) {
      EXPECT_EQ(span.find("parentSpanId"), nullptr);
      continue;
    }
    EXPECT_TRUE(byID.count(text(span, "parentSpanId"))) << "dangling parent: " << span.jsonString();
  }
  EXPECT_EQ(names, (std::multiset<std::string>{"look into it", "Read", "Agent", "helper", "Read", "model", "model",
                                               "model", "model", "model"}))
      << JSONValue(tree).jsonString();

  // The subagent hangs under the call that started it, and its own spans under it.
  auto named = [&](std::string_view name, std::string_view parentName) {
    std::size_t count = 0;
    for (const JSONValue& span : tree) {
      if (text(span, "name") != name) continue;
      const auto parent = byID.find(text(span, "parentSpanId"));
      if (parent != byID.end() && text(parent->second, "name") == parentName) ++count;
    }
    return count;
  };
  EXPECT_EQ(named("helper", "Agent"), 1u);
  EXPECT_EQ(named("Read", "helper"), 1u);
  EXPECT_EQ(named("model", "helper"), 2u);
  EXPECT_EQ(named("Read", "look into it"), 1u);
  EXPECT_EQ(named("model", "look into it"), 3u);
}

}  // namespace
}  // namespace quv
