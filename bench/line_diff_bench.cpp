// The preview's line difference of two texts of 2,000 lines with 30% of the new lines changed, beside GNU
// diff's whole run (spawned, reading both files, writing its normal output to /dev/null) on the same texts
// written to files. Target: within 1.5× of diff. The ratio is the median of paired rounds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/workflow/json/line_diff.h"
#include "paired_runs.h"
#include "quiet_child.h"

namespace {

constexpr int kLines = 2000;

struct Texts {
  std::string old;
  std::string now;
};

// Issue-body-like lines: headings every 40 lines, the rest sentences with a number; 30% of the new text's
// lines replaced by others.
Texts texts() {
  std::mt19937 random(166);
  Texts out;
  for (int i = 0; i < kLines; ++i) {
    const std::string line = i % 40 == 0 ? "## Section " + std::to_string(i / 40)
                                         : "- item " + std::to_string(i) + " of the plan, step " + std::to_string(random() % 97);
    // Joined without a final line feed, so that each text is exactly 2,000 lines (4,000,000 pairs).
    const std::string separator = i > 0 ? "\n" : "";
    out.old += separator + line;
    out.now += separator + (random() % 10 < 3 ? "- changed " + std::to_string(random()) : line);
  }
  return out;
}

void runDiff(const std::string& a, const std::string& b) {
  // diff answers 1 when the files differ.
  if (quv::bench::runQuietly({"/usr/bin/diff", a, b}) != 1) std::abort();
}

void BM_LineDiffBesideGNUDiff(benchmark::State& state) {
  if (!std::filesystem::exists("/usr/bin/diff")) {
    state.SkipWithError("GNU diff is not installed");
    return;
  }
  const Texts t = texts();
  char folder[] = "/tmp/quv-bench-diff-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  const std::string a = std::string(folder) + "/old", b = std::string(folder) + "/new";
  std::ofstream(a) << t.old;
  std::ofstream(b) << t.now;
  quv::workflow::BodyDiff last;
  const auto ours = [&] { last = quv::workflow::lineDiff(t.old, t.now); };
  const auto reference = [&] { runDiff(a, b); };
  quv::bench::PairedMedians medians;
  for (auto _ : state) {
    medians = quv::bench::pairedMedians(41, ours, reference);
    state.SetIterationTime(medians.ours);
  }
  if (last.sections.size() == 1 && last.sections[0] == "(너무 커서 줄 비교 안 함)") {
    state.SkipWithError("the texts were too large to compare");
    return;
  }
  state.counters["added"] = static_cast<double>(last.added);
  state.counters["line_diff_ms"] = medians.ours * 1e3;
  state.counters["gnu_diff_ms"] = medians.reference * 1e3;
  state.counters["ratio"] = medians.ratio;
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_LineDiffBesideGNUDiff)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
