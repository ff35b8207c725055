// The terminal view under a flood: the coloured log (see terminal_log.h) cat'ed through PtyProcess into a shown
// TerminalView that paints offscreen, beside libvterm alone at the view's size on the same bytes and
// `cat > /dev/null` of the file, in the same run. Target: within 1.5x of libvterm alone, with no turn of the
// event loop longer than 50 ms (a 5 ms watchdog timer measures the longest gap between its firings). Also
// reported: the resident memory the view added once its scroll-back is full.
#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "app/terminal/pty_process.h"
#include "app/terminal/terminal_view.h"
#include "paired_runs.h"
#include "terminal_log.h"
#include "gui_bench_main.h"

namespace {

using namespace quv;
using namespace bench::terminal_log;

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

struct Flood {
  double longestStallMs = 0;
  double residentGrowthMb = 0;
  int rows = 0;
  int columns = 0;
};

Flood& flood() {
  static Flood value;
  return value;
}

// `cat` of the log on a pty into a shown view; returns when the end is reported and the last frame painted.
void ptyIntoView() {
  theLog();  // made before the count starts
  const double before = residentMegabytes();
  auto view = std::make_unique<app::TerminalView>();
  view->show();
  // The first frame (fonts found and loaded) before the watch starts: the flood is what is measured.
  QCoreApplication::processEvents();
  view->viewport()->repaint();
  app::PtyProcess process;
  process.onOutput = [&](std::string_view bytes) { view->feed(bytes); };
  QEventLoop loop;
  process.onEnd = [&](const app::PtyEnd&) {
    // The last frame: after the frame interval the view repaints; one more turn paints it.
    QTimer::singleShot(2 * app::TerminalView::frameMilliseconds, &loop, &QEventLoop::quit);
  };
  QElapsedTimer sinceTick;
  QTimer watchdog;
  watchdog.setInterval(5);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    flood().longestStallMs = std::max(flood().longestStallMs, static_cast<double>(sinceTick.restart()));
  });
  app::PtySpec spec;
  spec.program = "/bin/cat";
  spec.arguments = {theLog().file.string()};
  spec.rows = view->rows();
  spec.columns = view->columns();
  flood().rows = view->rows();
  flood().columns = view->columns();
  if (!process.start(spec)) std::abort();
  sinceTick.start();
  watchdog.start();
  loop.exec();
  watchdog.stop();
  flood().residentGrowthMb = std::max(flood().residentGrowthMb, residentMegabytes() - before);
}

void BM_PtyIntoShownView_vs_Libvterm(benchmark::State& state) {
  for (auto _ : state) {
    const bench::PairedMedians m = bench::pairedMedians(3, ptyIntoView, [] {
      libvtermAlone(theLog().asDelivered, std::max(1, flood().rows), std::max(2, flood().columns));
    });
    state.SetIterationTime(m.ours);
    state.counters["MB_s"] = mbPerSecond(m.ours);
    state.counters["libvterm_MB_s"] = mbPerSecond(m.reference);
    state.counters["ratio"] = m.ratio;
    state.counters["longest_stall_ms"] = flood().longestStallMs;
    state.counters["rss_growth_MB"] = flood().residentGrowthMb;
  }
}

void BM_PtyIntoShownView_vs_CatToNull(benchmark::State& state) {
  for (auto _ : state) {
    const bench::PairedMedians m = bench::pairedMedians(3, ptyIntoView, catToNull);
    state.SetIterationTime(m.ours);
    state.counters["MB_s"] = mbPerSecond(m.ours);
    state.counters["cat_null_MB_s"] = mbPerSecond(m.reference);
    state.counters["ratio"] = m.ratio;
  }
}

BENCHMARK(BM_PtyIntoShownView_vs_Libvterm)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PtyIntoShownView_vs_CatToNull)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int status = quv::bench::runWidgetBenchmarks(argc, argv);
  std::filesystem::remove(theLog().file);
  return status;
}
