// The usage figures of a shown session: reading a 100 MB session log and summing its usage
// (SessionStore::read then SessionUsage::of, the app's usage read) beside SessionStore::read alone on the
// same file in the same run. Target: within 1.2 times the read.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "engine/agent/compaction.h"
#include "paired_runs.h"
#include "sample_transcript.h"

int main() {
  std::string base = (std::filesystem::temp_directory_path() / "quv-usage-bench-XXXXXX").string();
  if (!::mkdtemp(base.data())) return 1;
  const std::filesystem::path root = base;
  quv::SessionStore store(root);
  auto meta = store.create("/home/me/src/project", "model", "default", std::chrono::system_clock::now());
  if (!meta) return 1;
  const std::string log = quv::bench::makeTranscript(std::size_t{100} << 20);
  quv::bench::writeFile(*store.transcriptPath(meta->id), log);

  quv::SessionUsage usage;
  const auto timed = quv::bench::pairedMedians(
      5,
      [&] {
        const auto events = store.read(meta->id);
        usage = quv::SessionUsage::of(*events);
      },
      [&] { benchmark::DoNotOptimize(store.read(meta->id)); });
  fmt::print("usage read: {:.1f} MB, {} input tokens, context {}\n", static_cast<double>(log.size()) / (1 << 20),
             usage.total.inputTokens, usage.contextTokens);
  fmt::print("read + SessionUsage::of          {:8.3f} s\n", timed.ours);
  fmt::print("SessionStore::read               {:8.3f} s\n", timed.reference);
  fmt::print("ratio usage / read:              {:.2f} (target 1.20)\n", timed.ratio);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
