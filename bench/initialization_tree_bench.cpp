// The initialization tree check's walk over a large repository-like tree (24,000 files in 240 folders, every
// tenth folder holding a nested .git folder of 200 files), beside find's walk of the same tree that prunes
// .git and prints the files (spawned, its output to /dev/null). Target: within 2× of find. The ratio is the
// median of paired rounds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/workflow/init/initialization_tree.h"
#include "paired_runs.h"
#include "quiet_child.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFolders = 240;
constexpr int kFilesPerFolder = 100;
constexpr int kGitFiles = 200;

void makeTree(const fs::path& root) {
  for (int d = 0; d < kFolders; ++d) {
    const fs::path folder = root / ("pkg" + std::to_string(d % 12)) / ("mod" + std::to_string(d));
    fs::create_directories(folder);
    for (int f = 0; f < kFilesPerFolder; ++f) std::ofstream(folder / ("file" + std::to_string(f) + ".txt")) << "x";
    if (d % 10 != 0) continue;
    const fs::path git = folder / "vendor" / ".git" / "objects";
    fs::create_directories(git);
    for (int f = 0; f < kGitFiles; ++f) std::ofstream(git / ("obj" + std::to_string(f))) << "x";
  }
}

void runFind(const std::string& root) {
  if (quv::bench::runQuietly({"/usr/bin/find", root, "-name", ".git", "-prune", "-o", "-type", "f", "-print"}) != 0) {
    std::abort();
  }
}

void BM_TreeFilesBesideFind(benchmark::State& state) {
  if (!fs::exists("/usr/bin/find")) {
    state.SkipWithError("find is not installed");
    return;
  }
  char folder[] = "/tmp/quv-bench-tree-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  makeTree(folder);
  std::size_t listed = 0;
  const auto ours = [&] { listed = quv::workflow::WorkflowInitialization::files(folder).value().size(); };
  const auto reference = [&] { runFind(folder); };
  quv::bench::PairedMedians medians;
  for (auto _ : state) {
    medians = quv::bench::pairedMedians(15, ours, reference);
    state.SetIterationTime(medians.ours);
  }
  fs::remove_all(folder);
  if (listed != static_cast<std::size_t>(kFolders * kFilesPerFolder)) {
    state.SkipWithError("the walk listed another number of files");
    return;
  }
  state.counters["files"] = static_cast<double>(listed);
  state.counters["files_ms"] = medians.ours * 1e3;
  state.counters["find_ms"] = medians.reference * 1e3;
  state.counters["ratio"] = medians.ratio;
}

BENCHMARK(BM_TreeFilesBesideFind)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
