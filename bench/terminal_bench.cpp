// The terminal's output path on a coloured log (50 MB by default; QUV_TERMINAL_BENCH_MB changes it):
// - the target: the log cat'ed through PtyProcess into TerminalScreen (ours, end to end) beside the same `cat`
//   on a pty opened and read by hand (forkpty, poll, reads of the same size) into libvterm's own screen of the
//   same size, its damage flushed after every read: ours within 1.25x of it. Ours also keeps a scroll-back,
//   which the reference does not;
// - the same bytes as the pty delivers them fed to our screen and to libvterm alone in memory (the screen's
//   own cost, without the pty);
// - libvterm with a scroll-back hook that does nothing: the emulator then copies every line leaving the screen
//   out cell by cell, a cost that comes with any scroll-back kept over it (the floor for ours);
// - the pty without a screen: PtyProcess beside the hand-made reader, both only counting the bytes.
// Each row also gives the CPU seconds of a run (this process and the children it reaped, so `cat` too; not
// the kernel's workers that move bytes across the pty, which both sides share), beside the wall time. The
// benchmark library's own CPU column covers all six runs of a row, both sides, against the median of one.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/terminal/pty_process.h"
#include "app/terminal/terminal_screen.h"
#include "cpu_per_run.h"
#include "paired_runs.h"
#include "plain_pty.h"
#include "terminal_log.h"

namespace {

using namespace quv;
using namespace bench::terminal_log;

int ignoreLine(int, const VTermScreenCell*, void*) { return 1; }

constexpr int rows = 24;
constexpr int columns = 80;

void libvtermWithScrollbackHook(const std::string& bytes) {
  static const VTermScreenCallbacks callbacks = {.damage = nullptr, .moverect = nullptr, .movecursor = nullptr,
                                                 .settermprop = nullptr, .bell = nullptr, .resize = nullptr,
                                                 .sb_pushline = &ignoreLine, .sb_popline = nullptr};
  LibvtermScreen screen(rows, columns, &callbacks);
  feedInPieces(screen, bytes);
}

void screenInMemory(const std::string& bytes) {
  app::TerminalScreen screen(rows, columns);
  feedInPieces(screen, bytes);
}

// `cat` of the log on a pty, its output handed to `sink`; returns when the end is reported.
template <typename Sink>
void catThroughPty(Sink&& sink) {
  app::PtyProcess process;
  std::size_t total = 0;
  process.onOutput = [&](std::string_view bytes) {
    total += bytes.size();
    sink(bytes);
  };
  QEventLoop loop;
  process.onEnd = [&](const app::PtyEnd&) { loop.quit(); };
  app::PtySpec spec;
  spec.program = "/bin/cat";
  spec.arguments = {theLog().file.string()};
  spec.rows = rows;
  spec.columns = columns;
  if (!process.start(spec)) std::abort();
  loop.exec();
  checkDelivered(total);
}

// The same `cat` on a pty of the reference's own.
template <typename Sink>
void catThroughPlainPty(Sink&& sink) {
  std::size_t total = 0;
  bench::plainPtyRun("/bin/cat", {theLog().file.string()}, rows, columns, piece, [&](std::string_view bytes) {
    total += bytes.size();
    sink(bytes);
  });
  checkDelivered(total);
}

void ptyIntoScreen() {
  app::TerminalScreen screen(rows, columns);
  catThroughPty([&](std::string_view bytes) { screen.feed(bytes); });
}

void libvtermOnPlainPty() {
  LibvtermScreen screen(rows, columns);
  catThroughPlainPty([&](std::string_view bytes) { screen.feed(bytes); });
}

void barePty() {
  catThroughPty([](std::string_view) {});
}

void plainPtyRead() {
  catThroughPlainPty([](std::string_view) {});
}

// Counters: MB_s and <name>_MB_s (wall time), ratio (the median of the pairs' wall-time ratios), cpu_s and
// <name>_cpu_s (the median CPU seconds of a run, `cat` included), cpu_ratio, and self_cpu_s (ours, this
// process alone: never more than its wall time unless a thread of ours spins beside the work).
template <typename Ours, typename Reference>
void compare(benchmark::State& state, Ours ours, Reference reference, const std::string& name) {
  theLog();  // made before anything is timed
  for (auto _ : state) {
    bench::CpuPerRun oursCpu, referenceCpu;
    const bench::PairedMedians m =
        bench::pairedMedians(3, bench::countingCpu(ours, oursCpu), bench::countingCpu(reference, referenceCpu));
    const double oursSeconds = bench::detail::median(oursCpu.withChildren);
    const double referenceSeconds = bench::detail::median(referenceCpu.withChildren);
    state.SetIterationTime(m.ours);
    state.counters["MB_s"] = mbPerSecond(m.ours);
    state.counters[name + "_MB_s"] = mbPerSecond(m.reference);
    state.counters["ratio"] = m.ratio;
    state.counters["cpu_s"] = oursSeconds;
    state.counters[name + "_cpu_s"] = referenceSeconds;
    state.counters["cpu_ratio"] = oursSeconds / referenceSeconds;
    state.counters["self_cpu_s"] = bench::detail::median(oursCpu.self);
  }
}

// The target: the end-to-end path within 1.25x of libvterm on a pty of its own.
void BM_PtyIntoScreen_vs_LibvtermOnPty(benchmark::State& state) {
  compare(state, ptyIntoScreen, libvtermOnPlainPty, "libvterm_pty");
}

void BM_ScreenInMemory_vs_Libvterm(benchmark::State& state) {
  compare(state, [] { screenInMemory(theLog().asDelivered); }, [] { libvtermAlone(theLog().asDelivered); },
          "libvterm");
}

void BM_ScreenInMemory_vs_LibvtermWithScrollbackHook(benchmark::State& state) {
  compare(state, [] { screenInMemory(theLog().asDelivered); },
          [] { libvtermWithScrollbackHook(theLog().asDelivered); }, "libvterm_hook");
}

void BM_LibvtermWithScrollbackHook_vs_Libvterm(benchmark::State& state) {
  compare(state, [] { libvtermWithScrollbackHook(theLog().asDelivered); },
          [] { libvtermAlone(theLog().asDelivered); }, "libvterm");
}

void BM_BarePty_vs_PlainPtyRead(benchmark::State& state) { compare(state, barePty, plainPtyRead, "plain_pty"); }

BENCHMARK(BM_PtyIntoScreen_vs_LibvtermOnPty)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenInMemory_vs_Libvterm)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenInMemory_vs_LibvtermWithScrollbackHook)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibvtermWithScrollbackHook_vs_Libvterm)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePty_vs_PlainPtyRead)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(theLog().file);
  return 0;
}
