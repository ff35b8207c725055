// One glab runner call whose "glab" is a link to /bin/true (the lookup, the environment, pipes, a process
// group of its own, the poll loop and the reaping), against a bare posix_spawn of /bin/true and its wait in the
// same run. Each side runs 20 children a round; the ratio is the median of the rounds' ratios.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/workflow/gitlab/gitlab_runner.h"
#include "paired_runs.h"

extern char** environ;

namespace {

constexpr int kChildren = 20;

void bareSpawns() {
  char program[] = "/bin/true";
  char* argv[] = {program, nullptr};
  for (int i = 0; i < kChildren; ++i) {
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) std::abort();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    benchmark::DoNotOptimize(status);
  }
}

void BM_GlabRunnerCall(benchmark::State& state) {
  char folder[] = "/tmp/quv-bench-glab-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  const std::filesystem::path bin(folder);
  std::filesystem::create_symlink("/bin/true", bin / "glab");
  const quv::workflow::gitlab::Runner run =
      quv::workflow::gitlab::glabRunner({{"PATH", bin.string()}}, [] { return std::string(); });
  const auto runnerCalls = [&] {
    for (int i = 0; i < kChildren; ++i) {
      auto out = run({"api", "projects/1"}, std::nullopt, std::nullopt, {});
      if (!out || out->status != 0) std::abort();
    }
  };
  quv::bench::PairedMedians medians;
  for (auto _ : state) {
    medians = quv::bench::pairedMedians(15, runnerCalls, bareSpawns);
    state.SetIterationTime(medians.ours);
  }
  state.counters["runner_call_us"] = medians.ours * 1e6 / kChildren;
  state.counters["posix_spawn_us"] = medians.reference * 1e6 / kChildren;
  state.counters["ratio"] = medians.ratio;
  std::filesystem::remove_all(bin);
}

BENCHMARK(BM_GlabRunnerCall)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
