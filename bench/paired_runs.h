// Runs our work and a reference in turn (ours, reference, then reference, ours, ...) and keeps the median of
// each side and the median of the pair-by-pair ratios: on a busy machine a pair shares the same load, so
// the ratio is steadier than either time.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace quv::bench {

struct PairedMedians {
  double ours = 0;       // seconds
  double reference = 0;  // seconds
  double ratio = 0;      // median of ours / reference, pair by pair
};

namespace detail {
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename F>
double secondsOf(F& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace detail

template <typename Ours, typename Reference>
PairedMedians pairedMedians(int rounds, Ours&& ours, Reference&& reference) {
  std::vector<double> a, b, ratios;
  for (int r = 0; r < rounds; ++r) {
    // The side that runs first in a pair pays for what the other left behind (memory handed back to the
    // system, caches filled with its data), so the sides take turns going first.
    if (r % 2 == 0) {
      a.push_back(detail::secondsOf(ours));
      b.push_back(detail::secondsOf(reference));
    } else {
      b.push_back(detail::secondsOf(reference));
      a.push_back(detail::secondsOf(ours));
    }
    ratios.push_back(a.back() / b.back());
  }
  return PairedMedians{detail::median(a), detail::median(b), detail::median(ratios)};
}

}  // namespace quv::bench
