// Workspace and timing-log speed, each beside a reference in the same run:
//  - a disabled timer's begin and end against an empty call to a function in another translation unit
//    (the goal: within 2x, so timers can stay in hot paths);
//  - Workspace::chat of a 100 MB session against SessionStore::read plus ChatTranscript(events) of the same
//    session (the goal: within 1.1x; chat reads the file once and adds usage and persona).
#include <stdlib.h>

#include <chrono>
#include <filesystem>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "core/workspace/timing.h"
#include "core/workspace/workspace.h"
#include "paired_runs.h"
#include "sample_transcript.h"

namespace quv::bench {
// Defined in workspace_bench_call.cpp, so the compiler cannot see that it does nothing.
void emptyCall(const char* label);
}  // namespace quv::bench

namespace {

using quv::bench::pairedMedians;

constexpr int kCalls = 20'000'000;

}  // namespace

int main() {
  quv::Timing off(false, [] { return std::uint64_t{0}; }, [](const std::string&) {});
  const auto timers = pairedMedians(
      5,
      [&] {
        for (int i = 0; i < kCalls; ++i) {
          off.begin("stream.delta");
          // Whether a line was written is what a caller looks at. Keeping the whole optional alive instead
          // makes the compiler store it byte-wise and reload it whole, a store-forwarding stall that costs
          // more than the two flag tests measured here.
          benchmark::DoNotOptimize(off.end("stream.delta").has_value());
        }
      },
      [&] {
        for (int i = 0; i < kCalls; ++i) quv::bench::emptyCall("stream.delta");
      });
  fmt::print("disabled timers: {} begin+end pairs\n", kCalls);
  fmt::print("Timing::begin + end (off)        {:8.3f} s\n", timers.ours);
  fmt::print("empty out-of-line call           {:8.3f} s\n", timers.reference);
  fmt::print("ratio timers / call:             {:.2f} (goal: at most 2)\n\n", timers.ratio);

  std::string base = (std::filesystem::temp_directory_path() / "quv-workspace-bench-XXXXXX").string();
  if (!::mkdtemp(base.data())) return 1;
  const std::filesystem::path root = base;
  const quv::Workspace workspace{quv::SessionStore(root)};
  auto meta = workspace.store().create("/home/me/src/project", "model", "default", std::chrono::system_clock::now());
  if (!meta) return 1;
  const std::string log = quv::bench::makeTranscript(std::size_t{100} << 20);
  quv::bench::writeFile(*workspace.store().transcriptPath(meta->id), log);
  std::size_t items = 0;
  const auto chat = pairedMedians(
      6,
      [&] {
        const quv::Workspace::Chat c = workspace.chat(meta->id);
        items = c.transcript.items().size();
        benchmark::DoNotOptimize(c.usage);
      },
      [&] {
        const auto events = workspace.store().read(meta->id);
        const quv::ChatTranscript transcript(*events);
        benchmark::DoNotOptimize(transcript.items().size());
      });
  fmt::print("chat: {:.1f} MB, {} items\n", static_cast<double>(log.size()) / (1 << 20), items);
  fmt::print("Workspace::chat                  {:8.3f} s\n", chat.ours);
  fmt::print("read + ChatTranscript(events)    {:8.3f} s\n", chat.reference);
  fmt::print("ratio chat / read+rebuild:       {:.2f} (goal: at most 1.1)\n", chat.ratio);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
