// The tracing provider: the wrapped stream passes through unchanged, and one model-call span is recorded
// per call, on the run trace or on a subagent trace, before the consumer sees the end.
#include "engine/telemetry/tracing_provider.h"

#include <gtest/gtest.h>

#include "engine/base/isotime.h"
#include "engine/stream/run_registry.h"
#include "support/scripted_provider.h"
#include "trace_fixture.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::attr;
using test::Script;
using test::ScriptedProvider;
using test::ScriptStep;
using test::TraceRig;

// Reads a provider stream to its end.
struct Read {
  std::vector<ProviderEvent> events;
  std::optional<ModelError> error;
};
Read readAll(ProviderStream stream) {
  Read out;
  while (auto e = stream.popFor(10s)) out.events.push_back(std::move(*e.value));
  EXPECT_TRUE(stream.finished());
  out.error = stream.error();
  return out;
}

struct ProviderRig : TraceRig {
  explicit ProviderRig(TraceOptions options = test::langfuseOptions(true)) : TraceRig(std::move(options)) {}
  std::shared_ptr<ScriptedProvider> base = std::make_shared<ScriptedProvider>(std::vector<Script>{}, &clock);
  TracingProvider provider{base, trace};

  Read call(Script script, BlockText use = BlockText::whole) {
    base->add(std::move(script));
    return readAll(provider.stream(ModelRequest{.model = "m1", .blockText = use}));
  }
};

// A provider whose one stream the test feeds by hand, so it knows what the tracing provider has seen
// when it reads the clock: an event popped from the traced stream has been measured.
class HandProvider final : public ModelProvider {
 public:
  ProviderStream stream(ModelRequest) override {
    auto [sink, stream] = makeChannel<ProviderEvent, ModelError>();
    feed = sink;
    return std::move(stream);
  }
  ProviderSink feed;
};

TEST(TracingProvider, PassesEventsThroughAndMeasuresTheCall) {
  for (TraceOptions options : {test::langfuseOptions(true), TraceOptions::relay()}) {
    TraceRig rig(options);
    auto hand = std::make_shared<HandProvider>();
    TracingProvider provider(hand, rig.trace);
    const WallTime start = rig.clock.now();
    ProviderStream traced = provider.stream(ModelRequest{.model = "m1"});
    std::vector<ProviderEvent> sent, received;
    auto step = [&](Duration later, std::vector<ProviderEvent> events) {
      rig.clock.advance(later);
      for (auto& e : events) {
        sent.push_back(e);
        hand->feed.push(std::move(e));
      }
      while (received.size() < sent.size()) {
        auto e = traced.popFor(10s);
        ASSERT_TRUE(e);
        received.push_back(std::move(*e.value));
      }
    };
    step(1s, {ProviderEvent::thinkingDelta("hmm")});  // the first output, though the text comes later
    step(2s, {ProviderEvent::textDelta("Hel"), ProviderEvent::textDelta("lo"), ProviderEvent::block(TextBlock{"Hello"}),
              ProviderEvent::block(ToolUseBlock{"t1", "Read", JSONObject{{"path", "a"}}}),
              ProviderEvent::block(ToolUseBlock{"t2", "Bash", JSONObject{{"command", "ls"}}}),
              ProviderEvent::usage(Usage{10, 5}), ProviderEvent::usage(Usage{3, 1})});
    step(1s, {ProviderEvent::finished("tool_use")});
    hand->feed.close();
    EXPECT_FALSE(traced.popFor(10s));
    EXPECT_TRUE(traced.finished());
    EXPECT_FALSE(traced.error());
    EXPECT_EQ(received, sent);

    // The span is there once the consumer has seen the end.
    auto spans = rig.children();
    ASSERT_EQ(spans.size(), 1u);
    const TraceSpan& span = spans[0];
    EXPECT_EQ(span.start, start);
    EXPECT_EQ(span.end, start + 4s);
    EXPECT_FALSE(span.isError);
    EXPECT_EQ(attr(span, "gen_ai.usage.input_tokens"), JSONValue(13));
    EXPECT_EQ(attr(span, "gen_ai.usage.output_tokens"), JSONValue(6));
    if (options.shape == TraceOptions::Shape::langfuse) {
      EXPECT_EQ(attr(span, "langfuse.observation.output"), JSONValue("Hello"));  // the finished block, once
      EXPECT_EQ(attr(span, "langfuse.observation.input"), JSONValue(R"({"chars":28})"));
      EXPECT_EQ(attr(span, "langfuse.observation.completion_start_time"), JSONValue(isotime::formatMillis(start + 1s)));
    } else {
      EXPECT_EQ(attr(span, "langfuse.observation.output"), JSONValue("Hello [Read] [Bash]"));
    }
  }
}

TEST(TracingProvider, CallsWithoutOutputOrUsage) {
  ProviderRig rig;
  rig.call({ProviderEvent::usage(Usage{1, 1}), ProviderEvent::finished("end_turn")});
  rig.call({ProviderEvent::textDelta("only deltas"), ProviderEvent::finished("end_turn")});
  auto spans = rig.children();
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_FALSE(attr(spans[0], "langfuse.observation.completion_start_time"));
  EXPECT_EQ(attr(spans[1], "langfuse.observation.output"), JSONValue(""));
  EXPECT_FALSE(attr(spans[1], "gen_ai.usage.input_tokens"));
  EXPECT_TRUE(attr(spans[1], "langfuse.observation.completion_start_time"));
}

// For a reader that asked for the deltas only, the recorded text is the deltas of each text block closed as
// left to them; a provider that sent whole blocks anyway is recorded by its blocks, as for any other reader.
TEST(TracingProvider, ACallReadAsDeltasOnlyRecordsItsTextFromThem) {
  ProviderRig rig;
  const Script leftToDeltas = {ProviderEvent::textDelta("Hel"),      ProviderEvent::textDelta("lo"),
                               ProviderEvent::textLeftToDeltas(),    ProviderEvent::thinkingDelta("hm"),
                               ProviderEvent::textDelta(" again"),   ProviderEvent::textLeftToDeltas(),
                               ProviderEvent::finished("end_turn")};
  const Read read = rig.call(leftToDeltas, BlockText::deltasOnly);
  std::vector<ProviderEvent> sent;
  for (const ScriptStep& step : leftToDeltas) sent.push_back(std::get<ProviderEvent>(step.value));
  EXPECT_EQ(read.events, sent);
  rig.call({ProviderEvent::textDelta("Hel"), ProviderEvent::textDelta("lo"), ProviderEvent::block(TextBlock{"Hello"}),
            ProviderEvent::finished("end_turn")},
           BlockText::deltasOnly);
  auto spans = rig.children();
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(attr(spans[0], "langfuse.observation.output"), JSONValue("Hello again"));
  EXPECT_EQ(attr(spans[1], "langfuse.observation.output"), JSONValue("Hello"));
}

TEST(TracingProvider, ErrorsPassUnchangedAndOverflowsAreCounted) {
  ProviderRig rig;
  const ModelError overflow(ProviderError::http(400, R"({"error":{"message":"prompt is too long: 210000 tokens"}})"));
  for (int i = 0; i < 2; ++i) {
    Read read = rig.call({ProviderEvent::textDelta("x"), ScriptStep::Fail{overflow}});
    ASSERT_TRUE(read.error);
    EXPECT_EQ(*read.error, overflow);
    EXPECT_EQ(read.events.size(), 1u);
  }
  rig.call(test::script::text("fine"));
  auto spans = rig.children();
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_TRUE(spans[0].isError);
  EXPECT_EQ(attr(spans[0], "langfuse.observation.output"), JSONValue(overflow.describe()));
  EXPECT_FALSE(attr(spans[1], "quv.retries"));
  EXPECT_EQ(attr(spans[2], "quv.retries"), JSONValue(2));
  EXPECT_FALSE(spans[2].isError);
}

TEST(TracingProvider, ASubagentsCallsGoToItsTrace) {
  ProviderRig rig;
  auto sub = rig.trace->subagent("t1", "helper", "p");
  rig.clock.advance(5s);  // long after the run's last work: still no "prepare" span for a subagent call
  auto base = std::make_shared<ScriptedProvider>(std::vector<Script>{test::script::text("a")}, &rig.clock);
  readAll(TracingProvider(base, rig.trace, sub).stream(ModelRequest{.model = "m2"}));
  EXPECT_TRUE(rig.trace->spans().empty());
  auto spans = sub->children();
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].parentSpanID, sub->spanID);
  EXPECT_EQ(spans[0].traceID, rig.trace->traceID);
  EXPECT_EQ(attr(spans[0], "gen_ai.request.model"), JSONValue("m2"));
  // The run's own next call still measures from the run's start.
  rig.call(test::script::text("b"));
  std::vector<std::string> names;
  for (const auto& s : rig.children()) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"prepare", "model"}));
}

TEST(TracingProvider, DroppingTheStreamStopsTheWrappedOne) {
  ProviderRig rig;
  rig.base->add({ProviderEvent::textDelta("partial"), ScriptStep::Stall{}});
  {
    ProviderStream stream = rig.provider.stream(ModelRequest{.model = "m1"});
    auto first = stream.popFor(10s);
    ASSERT_TRUE(first);
  }
  // The forwarding ends by itself and still records the call, as far as it went.
  ASSERT_TRUE(RunRegistry::shared().waitIdle(10s));
  auto spans = rig.children();
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_FALSE(spans[0].isError);
  EXPECT_TRUE(attr(spans[0], "langfuse.observation.completion_start_time"));
}

TEST(TracingProvider, OffersNoWarmUp) {
  ProviderRig rig;
  EXPECT_EQ(dynamic_cast<WarmableProvider*>(&rig.provider), nullptr);
}

}  // namespace
}  // namespace quv
