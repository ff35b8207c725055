// The shortest of several timed runs of some work, in seconds: the figure least disturbed by a busy machine.
#pragma once

#include <algorithm>
#include <chrono>

namespace quv::bench {

template <typename F>
double bestSeconds(int rounds, F&& work) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace quv::bench
