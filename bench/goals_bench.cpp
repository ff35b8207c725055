// The goal's excerpt work on a 50 MB transcript, next to reading that transcript in the same run: the
// verifier's transcript window (flatten with its 131072-byte cap) and the evidence catalogue's walk with
// its previews, from the start and from a cursor near the end. The work must stay a small part of the read
// that every goal turn does anyway.
#include <stdlib.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "best_seconds.h"
#include "engine/goals/goal_catalog.h"
#include "engine/goals/goal_excerpts.h"
#include "sample_transcript.h"

int main() {
  using quv::bench::bestSeconds;
  std::string base = (std::filesystem::temp_directory_path() / "quv-goals-bench-XXXXXX").string();
  if (!::mkdtemp(base.data())) return 1;
  const std::filesystem::path root = base;
  quv::SessionStore store(root);
  constexpr int kRounds = 5;

  auto meta = store.create("/home/me/src/project", "model", "default", std::chrono::system_clock::now());
  const std::string transcript = quv::bench::makeTranscript(50u << 20);
  quv::bench::writeFile(*store.transcriptPath(meta->id), transcript);

  std::vector<quv::SessionEvent> events;
  const double read = bestSeconds(kRounds, [&] {
    auto got = store.read(meta->id);
    if (!got) std::abort();
    events = std::move(*got);
  });
  const std::string cursor = events[events.size() * 9 / 10].uuid;
  std::size_t windowBytes = 0, entries = 0;
  const double window = bestSeconds(kRounds, [&] { windowBytes = quv::goals::flatten(events, 131072).size(); });
  const double fromStart = bestSeconds(kRounds, [&] { entries = quv::goals::catalogOf(events, "", 3).size(); });
  const double fromCursor =
      bestSeconds(kRounds, [&] { benchmark::DoNotOptimize(quv::goals::catalogOf(events, cursor, 3)); });
  const double excerpts = window + fromStart + fromCursor;

  fmt::print("transcript: {:.1f} MB, {} events\n", static_cast<double>(transcript.size()) / (1 << 20), events.size());
  fmt::print("SessionStore::read               {:9.4f} s\n", read);
  fmt::print("flatten, cap 131072 ({} bytes)  {:9.4f} s\n", windowBytes, window);
  fmt::print("catalogue from the start ({})    {:9.4f} s\n", entries, fromStart);
  fmt::print("catalogue after a late cursor     {:9.4f} s\n", fromCursor);
  fmt::print("ratio excerpt work / read:        {:.4f}  (target at most 0.2)\n", excerpts / read);

  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
