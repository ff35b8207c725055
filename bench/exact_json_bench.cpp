// The exact JSON model's two speed targets, each beside a reference in the same run:
// - JSONV::decode of a 10 MB contract-like document beside simdjson's DOM parse of the same bytes (MB/s
//   and the ratio; the target is within 4×);
// - compareValues of two 1 MB integer literals, and of one against 1.5, beside memcmp of the two texts
//   (linear: the target is under 10 ms).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <simdjson.h>

#include <chrono>
#include <cstring>
#include <vector>
#include <random>
#include <string>

#include "engine/workflow/json/jsonv_decode.h"
#include "paired_runs.h"

namespace {

using namespace quv::workflow;

// Issue contracts as the workflow family keeps them: nested objects in a fixed member order, short keys,
// Korean and English texts with escapes, exact number literals, lists of criteria and paths.
std::string contractDocument(std::size_t targetBytes) {
  std::mt19937_64 rng(149);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  static const char* kWords[] = {"the",  "parser", "keeps",   "member", "order",  "변경", "검증",   "계약",
                                 "\\n",  "tab\\t", "\\\"q\\\"", "path/to/src", "é",      "🎉",    "budget", "review"};
  auto words = [&](std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) s.push_back(' ');
      s += kWords[pick(std::size(kWords))];
    }
    return s;
  };
  std::string out = "{\"schema_version\":\"1.1\",\"contracts\":[";
  for (int n = 0; out.size() < targetBytes; ++n) {
    if (n > 0) out.push_back(',');
    out += fmt::format(
        "{{\"issue\":{},\"type\":\"feature\",\"title\":\"{}\",\"labels\":[\"workflow::ready\",\"area::{}\"],"
        "\"scope\":{{\"paths\":[\"src/engine/workflow/{}.cpp\",\"tests/engine/workflow/{}_test.cpp\"],"
        "\"excluded\":[]}},\"acceptance\":[",
        1000 + n, words(6), words(1), pick(1000), pick(1000));
    for (std::size_t i = 0, count = 2 + pick(5); i < count; ++i) {
      if (i > 0) out.push_back(',');
      out += fmt::format("{{\"id\":\"AC-{}\",\"text\":\"{}\",\"verified\":{}}}", i + 1, words(8 + pick(20)),
                         pick(2) ? "true" : "false");
    }
    out += fmt::format("],\"budget\":{{\"hours\":{}.{}0,\"ratio\":{}e-{},\"limit\":{}}},\"notes\":null}}",
                       pick(40), pick(10), 1 + pick(9), 1 + pick(5), pick(1u << 31));
  }
  out += "]}";
  return out;
}

// Decoding is timed apart from letting go of the value (reported as free_ms): simdjson's parser keeps
// its document in buffers it reuses, while a decoded value is the caller's to keep.
void BM_DecodeContract(benchmark::State& state) {
  const std::string document = contractDocument(10u << 20);
  if (!JSONV::decode(document)) {
    state.SkipWithError("the document does not parse");
    return;
  }
  simdjson::dom::parser parser;
  const simdjson::padded_string padded(document);
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  std::vector<double> ours, reference, ratios, frees;
  for (auto _ : state) {
    for (int round = 0; round < 7; ++round) {
      const auto t0 = Clock::now();
      auto value = JSONV::decode(document);
      const auto t1 = Clock::now();
      simdjson::dom::element root;
      if (parser.parse(padded).get(root) != simdjson::SUCCESS) std::abort();
      benchmark::DoNotOptimize(root);
      const auto t2 = Clock::now();
      { auto gone = std::move(value); }
      frees.push_back(seconds(Clock::now() - t2));
      ours.push_back(seconds(t1 - t0));
      reference.push_back(seconds(t2 - t1));
      ratios.push_back(ours.back() / reference.back());
    }
    state.SetIterationTime(quv::bench::detail::median(ours));
  }
  const double megabytes = static_cast<double>(document.size()) / (1 << 20);
  state.counters["ours_MB_per_s"] = megabytes / quv::bench::detail::median(ours);
  state.counters["simdjson_MB_per_s"] = megabytes / quv::bench::detail::median(reference);
  state.counters["ratio"] = quv::bench::detail::median(ratios);
  state.counters["free_ms"] = quv::bench::detail::median(frees) * 1e3;
}

// Two literals of a million digits that differ only in the last one, and a 1.5.
struct LongLiterals {
  std::string a, b;
  JV left, right, oneAndAHalf = JV::number("1.5");
  LongLiterals() {
    std::mt19937_64 rng(7);
    a.push_back('9');
    while (a.size() < (1u << 20)) a.push_back(static_cast<char>('0' + rng() % 10));
    b = a;
    b.back() = a.back() == '0' ? '1' : '0';
    left = JV::number(a);
    right = JV::number(b);
  }
};

void BM_CompareLongIntegers(benchmark::State& state) {
  const LongLiterals literals;
  const bool againstDouble = state.range(0) == 1;
  const int expected = againstDouble || literals.a.back() != '0' ? 1 : -1;
  if (compareValues(literals.left, againstDouble ? literals.oneAndAHalf : literals.right) != expected) {
    state.SkipWithError("wrong order");
    return;
  }
  auto ours = [&] {
    benchmark::DoNotOptimize(compareValues(literals.left, againstDouble ? literals.oneAndAHalf : literals.right));
  };
  auto reference = [&] {
    benchmark::DoNotOptimize(std::memcmp(literals.a.data(), literals.b.data(), literals.a.size()));
  };
  quv::bench::PairedMedians medians;
  for (auto _ : state) {
    medians = quv::bench::pairedMedians(21, ours, reference);
    state.SetIterationTime(medians.ours);
  }
  state.counters["ours_ms"] = medians.ours * 1e3;
  state.counters["memcmp_ms"] = medians.reference * 1e3;
  state.counters["ratio"] = medians.ratio;
}

}  // namespace

BENCHMARK(BM_DecodeContract)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompareLongIntegers)->Arg(0)->Arg(1)->ArgName("against_1_5")->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
