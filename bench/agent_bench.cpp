// The agent's event path and its token estimate.
// AgentEventPath: provider lines through the line pump, the parser, the provider channel, the run loop
// and the engine-event channel to the consumer (to the last delta taken), against a bare hand-off of the same
// texts that uses none of our types: a std::thread pushing each line's text as a std::string onto a std::deque
// under a mutex, with a condition variable, and the consumer popping them (counter "ratio": ours over the reference;
// "events_per_s"). Both sides start from the same lines already in memory.
// TokenEstimate: the estimate over a 5 MB conversation (counter "mb_per_s") against ICU counting the
// graphemes of the same texts directly (counter "ratio": ours over ICU's).
// `bench_agent --instructions` counts the instructions an event of AgentEventPath's two sides instead.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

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
    out.emplace_back(ProviderEvent::TextDelta{ShortText(line)});  // as the providers' parsers make them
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

double referenceHandoff(const std::vector<std::string>& texts) {
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::string> q;
  bool done = false;
  const auto t0 = Clock::now();
  std::thread producer([&] {
    for (const std::string& text : texts) {
      {
        std::lock_guard g(m);
        q.push_back(text);
      }
      cv.notify_one();
    }
    std::lock_guard g(m);
    done = true;
    cv.notify_one();
  });
  std::size_t got = 0;
  for (;;) {
    std::unique_lock g(m);
    cv.wait(g, [&] { return !q.empty() || done; });
    if (q.empty()) break;
    std::string text = std::move(q.front());
    q.pop_front();
    g.unlock();
    got += text.size() == 3 ? 1 : 0;
  }
  producer.join();
  benchmark::DoNotOptimize(got);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// One run of ours over `n` events: the agent over provider lines made before the clock starts, in batches of
// lines as the transport hands them on. The seconds from the run's start to its last text delta; nothing when
// events were lost. What the run does after the answer (its result line and the session's meta file, written
// durably: an fsync that a busy disk can hold up for many milliseconds) is not the event path, and the
// reference has nothing like it, so it is left out. Without `run`, only what comes before the clock (0 seconds).
std::optional<double> oursOnce(SessionStore& store, const std::filesystem::path& dir, std::int64_t n, bool run = true) {
  auto meta = store.create(dir.string(), "m", "default", std::chrono::system_clock::now());
  auto provider = std::make_shared<LineProvider>();
  auto [sink, lines] = makeLineStream();
  LineBatch batch;
  for (std::int64_t i = 0; i < n; ++i) {
    batch.add("tok");
    if (batch.size() == 4096) sink.push(std::exchange(batch, {}));
  }
  batch.add("end");
  sink.push(std::move(batch));
  sink.close();
  provider->lines = std::move(lines);
  const Agent agent(AgentConfig{.store = store, .sessionID = meta->id, .provider = provider});
  if (!run) return 0.0;
  const auto t0 = Clock::now();
  EngineStream events = agent.run("go");
  std::int64_t deltas = 0;
  Clock::time_point lastDelta = t0;
  while (auto e = events.pop()) {
    if (std::holds_alternative<EngineEvent::TextDelta>(e.value->value) && ++deltas == n) lastDelta = Clock::now();
  }
  if (deltas != n) return std::nullopt;
  return std::chrono::duration<double>(lastDelta - t0).count();
}

void AgentEventPath(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  test::TempDir dir;
  SessionStore store(dir.path());
  const std::vector<std::string> texts(static_cast<std::size_t>(n), "tok");
  double ours = 0, reference = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    // The sides take turns going first, and each pair's ratio is kept: on a busy machine a pair shares
    // the same load.
    std::optional<double> mine;
    double theirs = 0;
    if (ratios.size() % 2 == 0) {
      mine = oursOnce(store, dir.path(), n);
      theirs = referenceHandoff(texts);
    } else {
      theirs = referenceHandoff(texts);
      mine = oursOnce(store, dir.path(), n);
    }
    if (!mine) {
      state.SkipWithError("lost events");
      return;
    }
    ours += *mine;
    reference += theirs;
    ratios.push_back(*mine / theirs);
    state.SetIterationTime(*mine);
  }
  std::sort(ratios.begin(), ratios.end());
  const double iterations = static_cast<double>(state.iterations());
  state.counters["events_per_s"] = static_cast<double>(n) * iterations / ours;
  state.counters["reference_events_per_s"] = static_cast<double>(n) * iterations / reference;
  state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];  // the median pair
}
BENCHMARK(AgentEventPath)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseManualTime();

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

// One side run once over `n` events, for the instruction count; "-setup" after its name: only what it does
// before its clock starts.
int runSide(std::string_view side, std::int64_t n) {
  const bool run = !side.ends_with("-setup");
  if (side.starts_with("reference")) {
    const std::vector<std::string> texts(static_cast<std::size_t>(n), "tok");
    if (run) referenceHandoff(texts);
    return 0;
  }
  test::TempDir dir;
  SessionStore store(dir.path());
  return oursOnce(store, dir.path(), n, run) ? 0 : 1;
}

// The instructions of one side over `n` events, all threads, as valgrind's callgrind counts them.
double instructionsOf(std::string_view side, std::int64_t n) {
  const std::string command = "valgrind --tool=callgrind --callgrind-out-file=/dev/null /proc/" +
                              std::to_string(::getpid()) + "/exe --side " + std::string(side) + " " +
                              std::to_string(n) + " 2>&1";
  double collected = -1;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
      if (const char* at = std::strstr(line, "Collected : ")) collected = std::strtod(at + 12, nullptr);
    }
    ::pclose(pipe);
  }
  return collected;
}

// Instructions an event on both sides: what a run over `n` events adds to a run over none (what a run costs
// whatever it carries), less what making the `n` lines before the clock adds. This machine has no hardware
// counters, so the count is valgrind's: its threads take turns on one core, which changes how values are
// batched (on both sides).
int countInstructions(std::int64_t n) {
  const auto perEvent = [n](const std::string& side) {
    const double run = instructionsOf(side, n) - instructionsOf(side, 0);
    const double setup = instructionsOf(side + "-setup", n) - instructionsOf(side + "-setup", 0);
    return (run - setup) / static_cast<double>(n);
  };
  const double ours = perEvent("ours"), reference = perEvent("reference");
  std::printf("AgentEventPath instructions an event over %lld events (valgrind --tool=callgrind):\n",
              static_cast<long long>(n));
  std::printf("  ours %.0f, reference (std::thread, mutex and condition variable, std::deque<std::string>) %.0f,"
              " ratio %.2f\n", ours, reference, ours / reference);
  return ours > 0 && reference > 0 ? 0 : 1;
}

}  // namespace

// `--side ours|reference N`: one side once (the measured child); `--instructions [N]`: the instruction count
// of both sides; otherwise the benchmarks.
int main(int argc, char** argv) {
  if (argc > 3 && std::string_view(argv[1]) == "--side") return runSide(argv[2], std::atoll(argv[3]));
  if (argc > 1 && std::string_view(argv[1]) == "--instructions") {
    return countInstructions(argc > 2 ? std::atoll(argv[2]) : 200'000);
  }
  benchmark::AddCustomContext("reference", "AgentEventPath: a std::thread handing the same texts over as std::string "
                                           "through a std::deque, mutex and condition variable; TokenEstimate: ICU's "
                                           "grapheme count of the same texts");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
