// The WorkflowShow renderings over the built-in pack, each beside `grep -c -i` over the same documents unpacked
// to a scratch folder (the program started anew each run, as a shell caller would): listing every kind, and a
// search for a letter found in every document. Paired runs take turns going first; the counter "ratio" is ours
// over grep's median (above 1 = slower); the target is within 3x.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "grep_count.h"
#include "engine/base/text.h"
#include "engine/workflow/tools/workflow_render.h"
#include "paired_runs.h"

namespace {

using quv::workflow::WorkflowEntry;
using quv::workflow::WorkflowPackContent;
namespace WorkflowRender = quv::workflow::WorkflowRender;

using quv::bench::grepCount;

// Builds the grep side of the comparison: the constructor unpacks the pack, picks the letter and
// composes the command, and the destructor removes the folder. The folder's name is fixed and
// emptied first, so only one instance may be alive at a time.
struct Unpacked {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "quv-workflow-show-bench";
  std::string letter;  // found in every document, in upper case
  std::string command;

  explicit Unpacked(const WorkflowPackContent& content) {
    // Files left by a run that never reached the destructor would otherwise be counted by grep's
    // recursive search.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::size_t n = 0;
    for (const WorkflowEntry& entry : content.entries()) {
      const std::string* bytes = content.data(entry.path, false);
      // Numbered names keep the folder flat whatever an entry's path holds, and an entry without
      // bytes uses up no number. The temporary stream closes at the end of the statement, so grep
      // later finds the file complete.
      if (bytes) std::ofstream(folder / (std::to_string(n++) + ".txt"), std::ios::binary) << *bytes;
    }
    // The first candidate found in every document wins. One entry without bytes rules out all of
    // them, and `letter` then stays empty.
    for (const char* candidate : {"e", "a", "t", "o", "s", "\""}) {
      bool everywhere = true;
      for (const WorkflowEntry& entry : content.entries()) {
        const std::string* bytes = content.data(entry.path, false);
        if (!bytes || quv::text::lowercased(*bytes).find(candidate) == std::string::npos) everywhere = false;
      }
      if (everywhere) {
        letter = quv::text::uppercased(candidate);
        break;
      }
    }
    // LC_ALL=C keeps grep from matching by the caller's locale. The single quotes carry the
    // double-quote candidate through the shell unchanged.
    command = "LC_ALL=C grep -c -i -r -- '" + letter + "' '" + folder.string() + "'";
  }
  ~Unpacked() { std::filesystem::remove_all(folder); }
};

// Parsed on the first call and kept, so later timed runs don't pay for it.
const std::vector<std::string>& allKinds() {
  static const std::vector<std::string> kinds = WorkflowRender::parseKind("all").value();
  return kinds;
}

// The medians are in seconds: 0.002 becomes 2 ms.
void report(benchmark::State& state, const quv::bench::PairedMedians& medians) {
  state.counters["ours_ms"] = medians.ours * 1e3;
  state.counters["grep_ms"] = medians.reference * 1e3;
  state.counters["ratio"] = medians.ratio;
}

void listAll(benchmark::State& state) {
  const WorkflowPackContent* content = WorkflowPackContent::shared();
  if (!content) return state.SkipWithError("the build carries no pack");
  const Unpacked unpacked(*content);
  quv::bench::PairedMedians medians;
  for (auto _ : state) {
    medians = quv::bench::pairedMedians(
        15, [&] { benchmark::DoNotOptimize(WorkflowRender::list(*content, allKinds(), false).value().size()); },
        [&] { benchmark::DoNotOptimize(grepCount(unpacked.command)); });
    // One iteration holds 15 paired runs but is credited with the median of ours alone. The
    // counters show the last iteration's medians.
    state.SetIterationTime(medians.ours);
  }
  report(state, medians);
  state.counters["documents"] = static_cast<double>(content->entries().size());
}

void searchEverywhere(benchmark::State& state) {
  const WorkflowPackContent* content = WorkflowPackContent::shared();
  if (!content) return state.SkipWithError("the build carries no pack");
  const Unpacked unpacked(*content);
  // An empty pattern would make grep match every line, so the comparison needs a letter.
  if (unpacked.letter.empty()) return state.SkipWithError("no letter is in every document");
  const std::vector<std::string> kinds(WorkflowRender::kinds.begin(), WorkflowRender::kinds.end());
  // Checked before any timing: a ratio means something only if both sides find the same lines. The
  // total is compared, not the results returned under the limit of 50.
  const auto ours = content->search(unpacked.letter, std::nullopt, 50).value().total;
  if (ours != grepCount(unpacked.command)) return state.SkipWithError("the search and grep count other lines");
  quv::bench::PairedMedians medians;
  for (auto _ : state) {
    medians = quv::bench::pairedMedians(
        15,
        [&] { benchmark::DoNotOptimize(WorkflowRender::search(*content, unpacked.letter, kinds, 50, true)->size()); },
        [&] { benchmark::DoNotOptimize(grepCount(unpacked.command)); });
    state.SetIterationTime(medians.ours);
  }
  report(state, medians);
  state.counters["matching_lines"] = static_cast<double>(ours);
}

// Manual time is needed because the loop body also runs grep, which the library's own clock would
// include.
BENCHMARK(listAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(searchEverywhere)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
