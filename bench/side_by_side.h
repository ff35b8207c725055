// Times our work and a reference doing the same job on the same input in each iteration of a manual-time
// benchmark; the iteration's own time is ours. Returns the totals in seconds.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace quv::bench {

struct SideBySide {
  double oursSeconds = 0;
  double referenceSeconds = 0;
  double ratio() const { return oursSeconds / referenceSeconds; }
};

template <typename Ours, typename Reference>
SideBySide sideBySide(benchmark::State& state, Ours&& ours, Reference&& reference) {
  using Clock = std::chrono::steady_clock;
  SideBySide totals;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(ours());
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(reference());
    const auto t2 = Clock::now();
    const double mine = std::chrono::duration<double>(t1 - t0).count();
    totals.oursSeconds += mine;
    totals.referenceSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(mine);
  }
  return totals;
}

// The bytes copied into a new buffer of their own, as any reader that hands out what it read must: the
// reference of the byte readers. Gives the byte count.
inline std::size_t copyIntoNewBuffer(const std::string& bytes) {
  std::unique_ptr<char[]> out(new char[bytes.size()]);
  std::memcpy(out.get(), bytes.data(), bytes.size());
  benchmark::DoNotOptimize(out.get());
  benchmark::ClobberMemory();
  return bytes.size();
}

// Reports a side-by-side run over `bytes` bytes an iteration: the throughput, the ratio ours over the
// reference, and the reference's milliseconds an iteration under "<reference>_ms".
inline void reportBytes(benchmark::State& state, const SideBySide& totals, std::size_t bytes,
                        const std::string& reference) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["ratio"] = totals.ratio();
  state.counters[reference + "_ms"] = 1000 * totals.referenceSeconds / static_cast<double>(state.iterations());
}

}  // namespace quv::bench
