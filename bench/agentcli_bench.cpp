// The wrapped CLI's line queue against memchr over the same bytes: one 50 MB line and 1 M short lines, both
// fed in 64 KiB pieces as the output pipe delivers them, every line taken out again. Two references: memchr
// alone (finding the lines, keeping nothing) and memchr with every line gathered and copied out, the least
// any queue that hands out owned lines must do.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>

#include "engine/agentcli/line_queue.h"
#include "paired_runs.h"

namespace {

constexpr std::size_t kPiece = 64 * 1024;

std::string oneLongLine() {
  std::string body(50u * 1000 * 1000, 'x');
  body.back() = '\n';
  return body;
}

std::string shortLines() {
  const std::string line = R"({"type":"stream_event","event":{"delta":{"text":"hi"}}})"
                           "\n";
  std::string body;
  body.reserve(line.size() * 1'000'000);
  for (int i = 0; i < 1'000'000; ++i) body += line;
  return body;
}

// Each piece is fed, then the lines it completed are taken, as a reader that keeps up takes them.
std::size_t feedAndTake(std::string_view body) {
  quv::LineQueue queue;
  std::stop_source taken;
  taken.request_stop();  // a stopped reader takes what is queued and does not wait
  std::size_t bytes = 0;
  for (std::size_t at = 0; at < body.size(); at += kPiece) {
    queue.feed(body.substr(at, kPiece));
    while (auto line = queue.next(taken.get_token())) bytes += line->size();
  }
  queue.end();
  while (auto line = queue.next()) bytes += line->size();
  return bytes;
}

// The reference: memchr finding every newline in the same pieces, keeping nothing.
std::size_t memchrOnly(std::string_view body) {
  std::size_t lines = 0;
  for (std::size_t at = 0; at < body.size(); at += kPiece) {
    std::string_view piece = body.substr(at, kPiece);
    const char* p = piece.data();
    const char* end = p + piece.size();
    while (const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      ++lines;
      p = static_cast<const char*>(hit) + 1;
    }
  }
  return lines;
}

// The least any queue must do beyond memchr: gather the pieces and copy every line out.
std::size_t memchrAndCopy(std::string_view body) {
  std::string pending;
  std::size_t bytes = 0;
  for (std::size_t at = 0; at < body.size(); at += kPiece) {
    std::string_view piece = body.substr(at, kPiece);
    const char* p = piece.data();
    const char* end = p + piece.size();
    while (const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      const char* stop = static_cast<const char*>(hit);
      pending.append(p, stop);
      std::string line = std::move(pending);
      pending.clear();
      bytes += line.size();
      benchmark::DoNotOptimize(line.data());
      p = stop + 1;
    }
    pending.append(p, end);
  }
  return bytes;
}

void run(benchmark::State& state, const std::string& body) {
  quv::bench::PairedMedians medians;
  for (auto _ : state) {
    medians = quv::bench::pairedMedians(
        5, [&] { benchmark::DoNotOptimize(feedAndTake(body)); }, [&] { benchmark::DoNotOptimize(memchrOnly(body)); });
    state.SetIterationTime(medians.ours);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
  state.counters["queue_ms"] = medians.ours * 1e3;
  state.counters["memchr_ms"] = medians.reference * 1e3;
  state.counters["ratio"] = medians.ratio;
  const auto copying = quv::bench::pairedMedians(
      5, [&] { benchmark::DoNotOptimize(feedAndTake(body)); }, [&] { benchmark::DoNotOptimize(memchrAndCopy(body)); });
  state.counters["memchr_copy_ms"] = copying.reference * 1e3;
  state.counters["ratio_to_copy"] = copying.ratio;
}

void BM_LineQueueOneLongLine(benchmark::State& state) {
  static const std::string body = oneLongLine();
  run(state, body);
}

void BM_LineQueueShortLines(benchmark::State& state) {
  static const std::string body = shortLines();
  run(state, body);
}

BENCHMARK(BM_LineQueueOneLongLine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineQueueShortLines)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
