// The terminal view under a flood: the coloured log (see terminal_log.h) cat'ed through PtyProcess into a shown
// TerminalView that paints offscreen, beside the same work done with none of the app's types, in the same run:
// the same `cat` on a pty of its own of the view's size, read by hand in pieces of the same size, each read fed
// to libvterm's own screen with a scroll-back ring as long as the view's, and its cells painted with the
// view's font into an image of the view's size at most once a frame (see painted_libvterm.h). Target: within
// 1.5x of that reference, with no turn of the event loop longer than 50 ms (a 5 ms watchdog timer measures
// the longest gap between its firings). Also reported: the frames each side painted, the CPU seconds of a run
// (`cat` included), the resident memory the view added once its scroll-back is full, and, apart, the view
// beside `cat > /dev/null` of the file.
#include <benchmark/benchmark.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "app/terminal/pty_process.h"
#include "app/terminal/scrollback.h"
#include "app/terminal/terminal_view.h"
#include "cpu_per_run.h"
#include "gui_bench_main.h"
#include "paired_runs.h"
#include "painted_libvterm.h"
#include "plain_pty.h"
#include "terminal_log.h"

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
  int frames = 0;
  int referenceFrames = 0;
};

Flood& flood() {
  static Flood value;
  return value;
}

// What the reference copies from a shown view: its size in cells and pixels, and its font.
struct ViewShape {
  int rows = 0;
  int columns = 0;
  QSize viewport;
  QFont font;
};

const ViewShape& viewShape() {
  static const ViewShape shape = [] {
    app::TerminalView view;
    view.show();
    QCoreApplication::processEvents();
    return ViewShape{view.rows(), view.columns(), view.viewport()->size(), view.terminalFont()};
  }();
  return shape;
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// `cat` of the log on a pty into a shown view; returns when the end is reported and the last frame painted.
void ptyIntoView() {
  theLog();  // made before the count starts
  const double before = residentMegabytes();
  auto view = std::make_unique<app::TerminalView>();
  view->show();
  // The first frame (fonts found and loaded) before the watch starts: the flood is what is measured.
  QCoreApplication::processEvents();
  view->viewport()->repaint();
  PaintCounter painted;
  view->viewport()->installEventFilter(&painted);
  app::PtyProcess process;
  std::size_t total = 0;
  process.onOutput = [&](std::string_view bytes) {
    total += bytes.size();
    view->feed(bytes);
  };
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
  // The reference works at the size of a view made the same way: anything else compares other work.
  if (spec.rows != viewShape().rows || spec.columns != viewShape().columns ||
      view->viewport()->size() != viewShape().viewport)
    std::abort();
  if (!process.start(spec)) std::abort();
  sinceTick.start();
  watchdog.start();
  loop.exec();
  watchdog.stop();
  checkDelivered(total);
  flood().frames = painted.count;
  view->viewport()->removeEventFilter(&painted);
  flood().residentGrowthMb = std::max(flood().residentGrowthMb, residentMegabytes() - before);
}

// The same `cat` on a pty of its own into libvterm, painted into an image of the view's size; returns once
// the last frame is painted.
void paintedLibvtermOnPty() {
  const ViewShape& shape = viewShape();
  bench::PaintedLibvterm screen(shape.rows, shape.columns, shape.viewport, shape.font,
                                app::TerminalView::frameMilliseconds, app::Scrollback::defaultCapacity);
  std::size_t total = 0;
  bench::plainPtyRun(
      "/bin/cat", {theLog().file.string()}, shape.rows, shape.columns, piece,
      [&](std::string_view bytes) {
        total += bytes.size();
        screen.feed(bytes);
      },
      [&] { return screen.msUntilFrame(); });
  screen.frame();
  checkDelivered(total);
  flood().referenceFrames = screen.frames();
}

// Counters: MB_s and painted_pty_MB_s (wall time), ratio (the median of the pairs' wall-time ratios), cpu_s and
// painted_pty_cpu_s (the median CPU seconds of a run, `cat` included), cpu_ratio, frames and painted_pty_frames
// (painted in the last run of each), longest_stall_ms and rss_growth_MB (ours, the worst run).
void BM_PtyIntoShownView_vs_PaintedLibvtermOnPty(benchmark::State& state) {
  theLog();
  viewShape();
  for (auto _ : state) {
    bench::CpuPerRun oursCpu, referenceCpu;
    const bench::PairedMedians m = bench::pairedMedians(3, bench::countingCpu(ptyIntoView, oursCpu),
                                                        bench::countingCpu(paintedLibvtermOnPty, referenceCpu));
    const double oursSeconds = bench::detail::median(oursCpu.withChildren);
    const double referenceSeconds = bench::detail::median(referenceCpu.withChildren);
    state.SetIterationTime(m.ours);
    state.counters["MB_s"] = mbPerSecond(m.ours);
    state.counters["painted_pty_MB_s"] = mbPerSecond(m.reference);
    state.counters["ratio"] = m.ratio;
    state.counters["cpu_s"] = oursSeconds;
    state.counters["painted_pty_cpu_s"] = referenceSeconds;
    state.counters["cpu_ratio"] = oursSeconds / referenceSeconds;
    state.counters["frames"] = flood().frames;
    state.counters["painted_pty_frames"] = flood().referenceFrames;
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

BENCHMARK(BM_PtyIntoShownView_vs_PaintedLibvtermOnPty)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PtyIntoShownView_vs_CatToNull)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int status = quv::bench::runWidgetBenchmarks(argc, argv);
  std::filesystem::remove(theLog().file);
  return status;
}
