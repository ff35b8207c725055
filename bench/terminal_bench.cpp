// The terminal's output path on a coloured log (50 MB by default; QUV_TERMINAL_BENCH_MB changes it):
// - the log cat'ed through PtyProcess into TerminalScreen (ours, end to end);
// - the same bytes as the pty delivers them fed to libvterm alone in memory (the reference for the target:
//   ours within 1.25x of it), and fed to our screen in memory (the screen's own cost);
// - libvterm with a scroll-back hook that does nothing: the emulator then copies every line leaving the screen
//   out cell by cell, a cost that comes with any scroll-back kept over it (the floor for ours);
// - the pty without a screen (the bare read), and `cat > /dev/null` (the file read alone).
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/terminal/pty_process.h"
#include "app/terminal/terminal_screen.h"
#include "paired_runs.h"
#include "terminal_log.h"

namespace {

using namespace quv;
using Clock = std::chrono::steady_clock;
using namespace bench::terminal_log;

int ignoreLine(int, const VTermScreenCell*, void*) { return 1; }

void libvtermWithScrollbackHook(const std::string& bytes) {
  static const VTermScreenCallbacks callbacks = {.damage = nullptr, .moverect = nullptr, .movecursor = nullptr,
                                                 .settermprop = nullptr, .bell = nullptr, .resize = nullptr,
                                                 .sb_pushline = &ignoreLine, .sb_popline = nullptr};
  VTerm* vt = vterm_new(24, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_set_callbacks(screen, &callbacks, nullptr);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    vterm_input_write(vt, bytes.data() + at, std::min(piece, bytes.size() - at));
    vterm_screen_flush_damage(screen);
  }
  vterm_free(vt);
}

void screenInMemory(const std::string& bytes) {
  app::TerminalScreen screen(24, 80);
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    screen.feed(std::string_view(bytes).substr(at, std::min(piece, bytes.size() - at)));
}

// `cat` of the log on a pty, its output handed to `sink`; returns when the end is reported.
template <typename Sink>
void catThroughPty(Sink&& sink) {
  app::PtyProcess process;
  process.onOutput = sink;
  QEventLoop loop;
  process.onEnd = [&](const app::PtyEnd&) { loop.quit(); };
  app::PtySpec spec;
  spec.program = "/bin/cat";
  spec.arguments = {theLog().file.string()};
  if (!process.start(spec)) std::abort();
  loop.exec();
}

void ptyIntoScreen() {
  app::TerminalScreen screen(24, 80);
  catThroughPty([&](std::string_view bytes) { screen.feed(bytes); });
}

void barePty() {
  std::size_t total = 0;
  catThroughPty([&](std::string_view bytes) { total += bytes.size(); });
  benchmark::DoNotOptimize(total);
}

void report(benchmark::State& state, const bench::PairedMedians& m, const char* reference) {
  state.SetIterationTime(m.ours);
  state.counters["MB_s"] = mbPerSecond(m.ours);
  state.counters[std::string(reference) + "_MB_s"] = mbPerSecond(m.reference);
  state.counters["ratio"] = m.ratio;
}

// The target: the end-to-end path within 1.25x of libvterm alone on the same bytes.
void BM_PtyIntoScreen_vs_Libvterm(benchmark::State& state) {
  for (auto _ : state)
    report(state, bench::pairedMedians(3, ptyIntoScreen, [] { libvtermAlone(theLog().asDelivered); }), "libvterm");
}

void BM_ScreenInMemory_vs_Libvterm(benchmark::State& state) {
  for (auto _ : state)
    report(state,
           bench::pairedMedians(3, [] { screenInMemory(theLog().asDelivered); },
                                [] { libvtermAlone(theLog().asDelivered); }),
           "libvterm");
}

void BM_ScreenInMemory_vs_LibvtermWithScrollbackHook(benchmark::State& state) {
  for (auto _ : state)
    report(state,
           bench::pairedMedians(3, [] { screenInMemory(theLog().asDelivered); },
                                [] { libvtermWithScrollbackHook(theLog().asDelivered); }),
           "libvterm_hook");
}

void BM_LibvtermWithScrollbackHook_vs_Libvterm(benchmark::State& state) {
  for (auto _ : state)
    report(state,
           bench::pairedMedians(3, [] { libvtermWithScrollbackHook(theLog().asDelivered); },
                                [] { libvtermAlone(theLog().asDelivered); }),
           "libvterm");
}

void BM_BarePty_vs_CatToNull(benchmark::State& state) {
  for (auto _ : state) report(state, bench::pairedMedians(3, barePty, catToNull), "cat_null");
}

BENCHMARK(BM_PtyIntoScreen_vs_Libvterm)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenInMemory_vs_Libvterm)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenInMemory_vs_LibvtermWithScrollbackHook)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibvtermWithScrollbackHook_vs_Libvterm)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePty_vs_CatToNull)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(theLog().file);
  return 0;
}
