// A streaming answer split on every delta: MarkdownStreamSplit over the 50,000 deltas of a 200,000-character
// answer (paragraphs, lists, a table, fences) that ends in a 2,000-line open fence, beside a full split per
// delta. A full split of every delta would take minutes, so the reference splits every 25th delta and counts
// it 25 times. Reported: the ratio ours / full splits, and our microseconds a delta over the first and the last
// 1,000 deltas with their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "core/transcript/markdown_blocks.h"
#include "core/transcript/markdown_stream_split.h"

namespace {

constexpr std::size_t kDeltas = 50000;
constexpr std::size_t kSampleEvery = 25;

std::string answer() {
  static const char* words[] = {"the", "loader", "reads", "`settings.json`", "**bold**", "설정을", "읽습니다",
                                "value", "[docs](https://example.com)", "and", "then", "writes"};
  std::mt19937 rng(3);
  const auto sentence = [&] {
    std::string s;
    for (int i = 0, n = 8 + static_cast<int>(rng() % 16); i < n; ++i) s += std::string(i ? " " : "") + words[rng() % 12];
    return s + ".";
  };
  std::string fence = "```cpp\n";
  for (int i = 0; i < 2000; ++i) fence += "  auto x" + std::to_string(i) + " = load(\"key\");\n";
  std::string md;
  for (int section = 0; md.size() + fence.size() < 200000; ++section) {
    switch (section % 5) {
      case 0:
        md += "## " + sentence() + "\n\n";
        break;
      case 1:
        md += "- " + sentence() + "\n  - " + sentence() + "\n- " + sentence() + "\n\n";
        break;
      case 2:
        md += "| a | b |\n|---|--:|\n| " + sentence() + " | 1 |\n| x | 2 |\n\n";
        break;
      case 3:
        md += "```\nshort();\n```\n\n";
        break;
      default:
        md += sentence() + " " + sentence() + "\n" + sentence() + "\n\n";
    }
  }
  md += fence;
  md.resize(200000);
  return md;
}

void StreamedAnswer(benchmark::State& state) {
  static const std::string text = answer();
  std::vector<std::size_t> ends;
  for (std::size_t i = 1; i <= kDeltas; ++i) ends.push_back(text.size() * i / kDeltas);
  using Clock = std::chrono::steady_clock;
  double ours = 0, reference = 0, first = 0, last = 0;
  for (auto _ : state) {
    quv::MarkdownStreamSplit stream;
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < kDeltas; ++i) {
      const auto d0 = Clock::now();
      benchmark::DoNotOptimize(stream.update(std::string_view(text).substr(0, ends[i])).size());
      const double seconds = std::chrono::duration<double>(Clock::now() - d0).count();
      if (i < 1000) first += seconds;
      if (i >= kDeltas - 1000) last += seconds;
    }
    const auto t1 = Clock::now();
    for (std::size_t i = kSampleEvery - 1; i < kDeltas; i += kSampleEvery) {
      benchmark::DoNotOptimize(quv::markdown_blocks::split(std::string_view(text).substr(0, ends[i])).size());
    }
    const auto t2 = Clock::now();
    const double mine = std::chrono::duration<double>(t1 - t0).count();
    ours += mine;
    reference += kSampleEvery * std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(mine);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ratio"] = ours / reference;
  state.counters["split_s"] = reference / n;
  state.counters["first1000_us"] = 1e6 * first / n / 1000;
  state.counters["last1000_us"] = 1e6 * last / n / 1000;
  state.counters["last_over_first"] = last / first;
}
BENCHMARK(StreamedAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
