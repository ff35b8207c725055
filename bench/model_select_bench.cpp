// Selecting a session with a 100 MB transcript in the app model (the read on a worker, the transcript
// published on the GUI thread), beside SessionStore::read plus ChatTranscript of the same events in the same
// run (the goal: within 1.1x). Each selection leaves the session first and forgets its cached read, so every
// round reads the file. A 1 ms watchdog timer on the GUI thread keeps the longest time the thread went
// without turning its loop during our side, twice: by the wall clock (which also counts the time a loaded
// machine did not schedule the thread) and by the thread's own CPU time (what our code kept it busy); the
// goal for the latter: never over 16 ms.
#include <QtCore/QCoreApplication>

#include <algorithm>
#include <filesystem>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/model/app_model.h"
#include "app/model/runtime/shared_heap.h"
#include "gui_watchdog.h"
#include "paired_runs.h"
#include "sample_transcript.h"
#include "support/app/test_env.h"

namespace {

using namespace quv;
using bench::turnUntil;
using bench::Watchdog;

}  // namespace

int main(int argc, char** argv) {
  // As in the program: every thread allocates from the main thread's heap.
  app::shareOneHeap();
  QCoreApplication qapp(argc, argv);
  auto t = test::makeTestEnv();
  const Workspace workspace{SessionStore(t->env.paths.dataRoot)};
  auto meta = workspace.newSession(t->home.path(), "model", PermissionMode::defaultMode);
  if (!meta) return 1;
  const std::string log = bench::makeTranscript(std::size_t{100} << 20);
  bench::writeFile(*workspace.store().transcriptPath(meta->id), log);

  app::AppModel model(t->env);
  model.openSession(meta->id);
  turnUntil([&] { return !model.isOpening(); });
  const std::size_t items = model.state().transcript->items().size();

  Watchdog watchdog;
  const auto select = bench::pairedMedians(
      6,
      [&] {
        watchdog.start();
        model.setSelectedID(std::nullopt);
        model.forgetChat(meta->id);
        model.setSelectedID(meta->id);
        turnUntil([&] { return !model.isOpening(); });
        watchdog.stop();
        benchmark::DoNotOptimize(model.state().transcript->items().size());
      },
      [&] {
        const auto events = workspace.store().read(meta->id);
        const ChatTranscript transcript(*events);
        benchmark::DoNotOptimize(transcript.items().size());
      });
  fmt::print("select: {:.1f} MB, {} items\n", static_cast<double>(log.size()) / (1 << 20), items);
  fmt::print("AppModel select (read on a worker)   {:8.3f} s\n", select.ours);
  fmt::print("read + ChatTranscript(events)        {:8.3f} s\n", select.reference);
  fmt::print("ratio select / read+rebuild:         {:.2f} (goal: at most 1.1)\n", select.ratio);
  fmt::print("longest GUI-thread gap (wall clock): {} ms\n", watchdog.longestMs);
  fmt::print("longest GUI-thread busy stretch:     {:.1f} ms (goal: at most 16)\n", watchdog.longestBusyMs);
  return 0;
}
