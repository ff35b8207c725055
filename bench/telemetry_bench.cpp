// The two paths a traced run adds.
// TracedStream: 200,000 provider events (text deltas, then finished blocks, usage and the end) through the
// tracing provider to the consumer, against a plain thread that only moves the same events from one channel
// to another (counter "ratio": ours over that bare hop; "events_per_s").
// OTLPBatches: 2,000 spans with realistic attributes turned into OTLP/JSON request bodies (split, measured
// and written as text), against fmt writing the same span objects straight into one string (counter
// "ratio": ours over fmt's; "mb_per_s" of body text).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/channel.h"
#include "engine/telemetry/otlp_exporter.h"
#include "engine/telemetry/run_trace.h"
#include "engine/telemetry/tracing_provider.h"
#include "side_by_side.h"

namespace {

using namespace quv;

// Builds the event list of one model call: the deltas first, then exactly four closing events, so
// 200,000 deltas give 200,004 events. The order is that of a real call, with the finished event
// last.
std::vector<ProviderEvent> callEvents(std::int64_t deltas) {
  std::vector<ProviderEvent> events;
  // The extra 4 matches the four pushes after the loop; change both together to keep the fill free
  // of reallocation.
  events.reserve(static_cast<std::size_t>(deltas) + 4);
  for (std::int64_t i = 0; i < deltas; ++i) events.push_back(ProviderEvent::textDelta("token "));
  events.push_back(ProviderEvent::block(TextBlock{"the answer"}));
  events.push_back(ProviderEvent::block(ToolUseBlock{"call_0", "Read", JSONObject{{"path", "src/main.cpp"}}}));
  events.push_back(ProviderEvent::usage(Usage{1200, 300}));
  events.push_back(ProviderEvent::finished("tool_use"));
  return events;
}

// Hands out a stream already filled with the call's events, made before the clock starts.
class FilledProvider final : public ModelProvider {
 public:
  std::vector<ProviderEvent> events;
  ProviderStream stream(ModelRequest) override {
    auto [sink, out] = makeChannel<ProviderEvent, ModelError>();
    // Moves the events out, so the vector holds only moved-from elements afterwards. A caller must
    // assign `events` again before each call to stream().
    for (ProviderEvent& e : events) sink.push(std::move(e));
    // Closing marks the end of the stream, which is what lets a consumer's pop loop stop once the
    // queued events are taken.
    sink.close();
    return std::move(out);
  }
};

// Pops until the stream reports its end and returns how many events came through; the events
// themselves are dropped. It returns only if the producer closes its side.
std::int64_t drain(ProviderStream& stream) {
  std::int64_t n = 0;
  while (stream.pop()) ++n;
  return n;
}

void TracedStream(benchmark::State& state) {
  const std::int64_t deltas = state.range(0);
  const std::vector<ProviderEvent> events = callEvents(deltas);
  auto trace = std::make_shared<RunTrace>("s", "p", TraceOptions::relay());
  // Shared by both sides: the tracing provider wraps it, and the reference calls it directly, so
  // both start from the same upstream.
  auto base = std::make_shared<FilledProvider>();
  TracingProvider traced(base, trace);
  const auto totals = bench::sideBySide(
      state,
      [&] {
        // Refilled for every run because stream() empties it by moving. The reference makes the
        // same copy, so its cost falls on both sides of the ratio.
        base->events = events;
        ProviderStream stream = traced.stream(ModelRequest{.model = "m"});
        return drain(stream);
      },
      [&] {
        base->events = events;
        ProviderStream upstream = base->stream(ModelRequest{.model = "m"});
        auto [sink, out] = makeChannel<ProviderEvent, ModelError>();
        // The thread owns the sink but only borrows `upstream`, which therefore has to outlive it.
        // The lambda is mutable because pushing and closing act on its own captured sink.
        std::thread hop([&upstream, sink = std::move(sink)]() mutable {
          while (auto next = upstream.pop()) sink.push(std::move(*next.value));
          // Without this close, drain(out) would never see the end of the relayed stream.
          sink.close();
        });
        const std::int64_t n = drain(out);
        // The join must come before the lambda returns: the thread refers to the local `upstream`,
        // and destroying a joinable std::thread ends the program.
        hop.join();
        return n;
      });
  state.counters["ratio"] = totals.ratio();
  // Events of one run times the runs, over our summed time: 200,004 events in 10 iterations taking
  // 2 s give 1,000,020 per second.
  state.counters["events_per_s"] =
      static_cast<double>(events.size()) * static_cast<double>(state.iterations()) / totals.oursSeconds;
}

// Makes spans that share one trace ID and one start time, while each gets its own span and parent
// IDs. Span i lasts i milliseconds, so the first has zero length and the last of 2,000 lasts 1,999
// ms.
std::vector<TraceSpan> sampleSpans(std::size_t count) {
  std::vector<TraceSpan> spans;
  const std::string traceID = trace_id::hex(16);
  const WallTime start = WallTime() + std::chrono::seconds(1'760'000'000);
  for (std::size_t i = 0; i < count; ++i) {
    TraceSpan s{traceID, trace_id::hex(8), trace_id::hex(8), "tool Read", start, start + std::chrono::milliseconds(i)};
    // The values cover text, a number and an array, the three kinds appendValue writes. The
    // newline and quotes at the end of the output make both writers do real escaping.
    s.attributes = JSONObject{{"langfuse.observation.type", "tool"},
                              {"langfuse.observation.input", R"({"path":"src/engine/telemetry/run_trace.cpp"})"},
                              {"langfuse.observation.output", std::string(600, 'x') + "\n\"quoted\" line"},
                              {"langfuse.session.id", "0f8e6a3c-9d1b-4c27-8e55-2b7f1a9c6d40"},
                              {"quv.permission_wait_ms", static_cast<std::int64_t>(i)},
                              {"langfuse.trace.tags", JSONArray{"app:quv-mac", "os:linux"}}};
    // Indexes 0, 7, 14 and so on are errors, 286 of 2,000 spans, so both status codes appear in
    // the body.
    s.isError = i % 7 == 0;
    spans.push_back(std::move(s));
  }
  return spans;
}

// JSON string escaping for the reference writer: quotes, backslashes and control characters.
void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Each branch opens the value's object and leaves its last brace to the shared line at the end.
// Only the kinds sampleSpans produces have a branch, so a new attribute kind needs one here.
void appendValue(std::string& out, const JSONValue& v) {
  if (const std::string* s = v.asString()) {
    out += R"({"stringValue":)";
    appendQuoted(out, *s);
  } else if (const double* d = v.asNumber()) {
    // OTLP/JSON carries 64-bit integers as strings, hence the quotes around the number: 5 becomes
    // "intValue":"5". The cast drops any fraction.
    fmt::format_to(std::back_inserter(out), R"({{"intValue":"{}")", static_cast<std::int64_t>(*d));
  } else if (const JSONArray* a = v.asArray()) {
    out += R"({"arrayValue":{"values":[)";
    for (std::size_t i = 0; i < a->size(); ++i) {
      if (i) out += ',';
      out += R"({"stringValue":)";
      // An element that is not text is written as an empty string.
      appendQuoted(out, (*a)[i].asString() ? *(*a)[i].asString() : std::string());
      out += '}';
    }
    out += "]}";
  }
  out += '}';
}

std::string referenceBody(const std::vector<TraceSpan>& spans) {
  std::string out = R"({"resourceSpans":[{"scopeSpans":[{"spans":[)";
  auto nanos = [](WallTime t) {
    // The sample start of 1,760,000,000 s becomes 1.76e18 ns, which still fits a signed 64-bit
    // count.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  };
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const TraceSpan& s = spans[i];
    if (i) out += ',';
    out += R"({"attributes":[)";
    bool first = true;
    for (const auto& [key, value] : s.attributes) {
      if (!first) out += ',';
      first = false;
      out += R"({"key":)";
      appendQuoted(out, key);
      out += R"(,"value":)";
      appendValue(out, value);
      out += '}';
    }
    fmt::format_to(std::back_inserter(out), R"(],"endTimeUnixNano":"{}","kind":1,"name":)", nanos(s.end));
    appendQuoted(out, s.name);
    // The parent ID is dereferenced unchecked, so every span passed in must have one, as those
    // from sampleSpans do. Doubled braces are fmt's escape for a literal brace.
    fmt::format_to(std::back_inserter(out),
                   R"(,"parentSpanId":"{}","spanId":"{}","startTimeUnixNano":"{}","status":{{"code":{}}},)"
                   R"("traceId":"{}"}})",
                   *s.parentSpanID, s.spanID, nanos(s.start), s.isError ? 2 : 1, s.traceID);
  }
  out += "]}]}]}";
  return out;
}

void OTLPBatches(benchmark::State& state) {
  const std::vector<TraceSpan> spans = sampleSpans(static_cast<std::size_t>(state.range(0)));
  OTLPExporter exporter;
  exporter.serviceVersion = "0.1.0";
  std::size_t bytes = 0;
  const auto totals = bench::sideBySide(
      state,
      [&] {
        std::size_t n = 0;
        // Serialising happens inside the measured work, one body at a time, and only the lengths
        // are kept.
        for (const JSONValue& body : exporter.batches(spans)) n += body.jsonString().size();
        bytes = n;
        return n;
      },
      [&] { return referenceBody(spans).size(); });
  state.counters["ratio"] = totals.ratio();
  // `bytes` holds the size of one run, hence the factor of iterations; 2,000,000 bytes over 10
  // iterations in 0.5 s give 40 MB/s, in decimal megabytes.
  state.counters["mb_per_s"] =
      static_cast<double>(bytes) * static_cast<double>(state.iterations()) / totals.oursSeconds / 1e6;
}

}  // namespace

// Each iteration runs both sides, so manual time is used to report a time supplied by the
// benchmark instead of the whole loop body's.
BENCHMARK(TracedStream)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(OTLPBatches)->Arg(2'000)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
