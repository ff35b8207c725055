// Times our work and a reference doing the same job on the same input in each iteration of a manual-time
// benchmark; the iteration's own time is ours. Returns the totals in seconds.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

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

}  // namespace quv::bench
