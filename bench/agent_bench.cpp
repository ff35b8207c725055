// The agent's event path and its token estimate.
// AgentEventPath: provider lines through the line pump, the parser, the provider channel, the run loop
// and the engine-event channel to the consumer, against a bare std::deque + mutex handoff of the same
// number of engine events between two threads (counter "ratio": ours over the reference; "events_per_s").
// TokenEstimate: the estimate over a 5 MB conversation (counter "mb_per_s") against ICU counting the
// graphemes of the same texts directly (counter "ratio": ours over ICU's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include "engine/agent/agent.h"
#include "engine/agent/compaction.h"
#include "engine/stream/stream_pump.h"
#include "icu_graphemes.h"
#include "side_by_side.h"
#include "support/temp_dir.h"

namespace {

using namespace quv;
using Clock = std::chrono::steady_clock;

class DeltaParser final : public StreamLineParser {
 public:
  std::expected<std::vector<ProviderEvent>, ModelError> consume(std::string_view line) override {
    return consumeThroughInto(line);
  }
  std::expected<void, ModelError> consumeInto(std::string_view line, std::vector<ProviderEvent>& out) override {
    if (line == "end") {
      done_ = true;
      return {};
    }
    output_ = true;
    out.push_back(ProviderEvent::textDelta(std::string(line)));
    return {};
  }
  std::vector<ProviderEvent> finish() override { return {ProviderEvent::finished("end_turn")}; }
  bool hasOutput() const override { return output_; }
  bool done() const override { return done_; }
  bool complete() const override { return done_; }
  bool cut() const override { return false; }

 private:
  bool output_ = false, done_ = false;
};

// Hands out lines made before the clock starts.
class LineProvider final : public ModelProvider {
 public:
  LineStream lines;
  ProviderStream stream(ModelRequest) override {
    return stream_pump::start(std::move(lines), std::make_unique<DeltaParser>(), "m", 180,
                              quv::Clock::systemShared());
  }
};

double referenceHandoff(std::int64_t n) {
  std::mutex m;
  std::condition_variable cv;
  std::deque<EngineEvent> q;
  bool done = false;
  const auto t0 = Clock::now();
  std::thread producer([&] {
    for (std::int64_t i = 0; i < n; ++i) {
      {
        std::lock_guard g(m);
        q.push_back(EngineEvent{EngineEvent::TextDelta{"tok"}});
      }
      cv.notify_one();
    }
    std::lock_guard g(m);
    done = true;
    cv.notify_one();
  });
  std::int64_t got = 0;
  for (;;) {
    std::unique_lock g(m);
    cv.wait(g, [&] { return !q.empty() || done; });
    if (q.empty()) break;
    q.pop_front();
    ++got;
  }
  producer.join();
  benchmark::DoNotOptimize(got);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void AgentEventPath(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  test::TempDir dir;
  SessionStore store(dir.path());
  double ours = 0, reference = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto meta = store.create(dir.path().string(), "m", "default", std::chrono::system_clock::now());
    auto provider = std::make_shared<LineProvider>();
    auto [sink, lines] = makeLineStream();
    for (std::int64_t i = 0; i < n; ++i) sink.push("tok");
    sink.push("end");
    sink.close();
    provider->lines = std::move(lines);
    const Agent agent(AgentConfig{.store = store, .sessionID = meta->id, .provider = provider});
    state.ResumeTiming();

    const auto t0 = Clock::now();
    EngineStream events = agent.run("go");
    std::int64_t deltas = 0;
    while (auto e = events.pop()) deltas += std::holds_alternative<EngineEvent::TextDelta>(e.value->value) ? 1 : 0;
    const double mine = std::chrono::duration<double>(Clock::now() - t0).count();
    if (deltas != n) state.SkipWithError("lost events");
    ours += mine;
    state.PauseTiming();
    reference += referenceHandoff(n);
    state.ResumeTiming();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["events_per_s"] = static_cast<double>(n) * iterations / ours;
  state.counters["reference_events_per_s"] = static_cast<double>(n) * iterations / reference;
  state.counters["ratio"] = ours / reference;
}
BENCHMARK(AgentEventPath)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<Message> conversation(std::size_t bytes) {
  static const char* const pieces[] = {"the quick brown fox ", "jumps over the lazy dog. ",
                                       "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 ", "caf\xC3\xA9 ", "\n",
                                       "int main() { return 0; }\n"};
  std::mt19937 rng(7);
  std::vector<Message> out;
  std::size_t total = 0;
  while (total < bytes) {
    std::string text;
    while (text.size() < 4096) text += pieces[rng() % std::size(pieces)];
    total += text.size();
    if (out.size() % 3 == 2) {
      out.push_back(Message{Role::user, {ToolResultBlock{"id", text, false}}});
    } else if (out.size() % 3 == 1) {
      out.push_back(Message{Role::assistant, {TextBlock{text}, ToolUseBlock{"id", "Bash", JSONObject{{"command", text}}}}});
      total += text.size();
    } else {
      out.push_back(Message{Role::user, {TextBlock{text}}});
    }
  }
  return out;
}

std::size_t icuCharacters(const std::vector<Message>& messages) {
  std::size_t sum = 0;
  for (const Message& m : messages) {
    for (const Block& b : m.blocks) {
      if (const auto* t = std::get_if<TextBlock>(&b)) sum += bench::icuGraphemeCount(t->text);
      if (const auto* r = std::get_if<ToolResultBlock>(&b)) sum += bench::icuGraphemeCount(r->content);
      if (const auto* u = std::get_if<ToolUseBlock>(&b)) {
        sum += bench::icuGraphemeCount(u->name) + bench::icuGraphemeCount(u->input.jsonString());
      }
    }
  }
  return sum;
}

void TokenEstimate(benchmark::State& state) {
  const auto messages = conversation(5 << 20);
  const auto totals = bench::sideBySide(
      state, [&] { return compaction::estimatedTokens(messages); }, [&] { return icuCharacters(messages); });
  state.counters["mb_per_s"] = 5.0 * static_cast<double>(state.iterations()) / totals.oursSeconds;
  state.counters["ratio"] = totals.ratio();
}
BENCHMARK(TokenEstimate)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
