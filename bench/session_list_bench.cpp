// The session list with 10,000 sessions, beside a QTreeView over a QStandardItemModel holding one item per
// session (title, folder and an age text the reference makes itself): the build to the first paint, a scroll
// from top to bottom one page at a time with a paint each, one refresh of the relative times, and a regroup
// (targets: build within 0.5x the reference, scroll and refresh within 2x, a regroup under 16 ms).
#include <benchmark/benchmark.h>

#include <QtGui/QStandardItemModel>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeView>

#include <chrono>
#include <memory>
#include <string>

#include "app/sidebar/session_list_model.h"
#include "app/sidebar/session_row_delegate.h"
#include "side_by_side.h"
#include "gui_bench_main.h"

namespace {

using namespace quv;
using namespace std::chrono_literals;

constexpr int sessionCount = 10'000;
const WallTime now = WallTime{std::chrono::seconds{1'800'000'000}};

app::SessionListState seeded() {
  app::SessionListState state;
  for (int i = 0; i < sessionCount; ++i) {
    SessionMeta meta;
    meta.id = "session-" + std::to_string(100000 + i);
    meta.cwd = "/home/ann/src/project-" + std::to_string(i % 37);
    meta.title = "세션 " + std::to_string(i) + " 의 제목";
    meta.updatedAt = now - std::chrono::minutes(i * 7);
    state.sessions.push_back(std::move(meta));
  }
  return state;
}

app::ViewEnv& view() {
  static auto env = app::ViewEnv::fixed(app::ColorScheme::light, nullptr);
  return *env;
}

struct Ours {
  app::SessionListModel model{"/home/ann", "Asia/Seoul"};
  QTreeView tree;
  app::SessionRowDelegate delegate{view()};
  Ours() {
    tree.resize(260, 800);
    tree.setHeaderHidden(true);
    tree.setRootIsDecorated(false);
    tree.setIndentation(0);
    tree.setUniformRowHeights(false);
    tree.setItemDelegate(&delegate);
    model.setFolded({});
  }
  void expand() {
    for (int row = 0; row < model.rowCount(); ++row) tree.setExpanded(model.index(row, 0), true);
  }
};

// The reference's own age text ("12 min", "3 h", "5 d"), plain arithmetic on the two times.
std::string plainAge(WallTime time, WallTime at) {
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(at - time).count();
  if (minutes < 60) return std::to_string(minutes) + " min";
  if (minutes < 24 * 60) return std::to_string(minutes / 60) + " h";
  return std::to_string(minutes / (24 * 60)) + " d";
}

struct Reference {
  QStandardItemModel model;
  QTreeView tree;
  Reference() {
    tree.resize(260, 800);
    tree.setHeaderHidden(true);
  }
  void fill(const app::SessionListState& state) {
    model.clear();
    QStandardItem* root = model.invisibleRootItem();
    for (const SessionMeta& meta : state.sessions) {
      root->appendRow(
          new QStandardItem(QString::fromStdString(*meta.title + "\n" + meta.cwd + "\n" + plainAge(meta.updatedAt, now))));
    }
  }
};

void paint(QTreeView& tree) { tree.viewport()->repaint(); }

// Shows the tree and lets the window system expose it: a window that is not exposed paints nothing, which
// would leave both sides' paints out of the figures.
void showExposed(QTreeView& tree) {
  tree.show();
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (!(tree.windowHandle() && tree.windowHandle()->isExposed()) && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

int scrollThrough(QTreeView& tree) {
  QScrollBar* bar = tree.verticalScrollBar();
  int pages = 0;
  bar->setValue(0);
  paint(tree);
  while (bar->value() < bar->maximum()) {
    bar->setValue(bar->value() + bar->pageStep());
    paint(tree);
    ++pages;
  }
  return pages;
}

std::vector<QModelIndex> visible(QTreeView& tree) {
  std::vector<QModelIndex> rows;
  for (QModelIndex i = tree.indexAt(QPoint(1, 1)); i.isValid(); i = tree.indexBelow(i)) {
    if (tree.visualRect(i).top() > tree.viewport()->height()) break;
    rows.push_back(i);
  }
  return rows;
}

void BM_BuildToFirstPaint(benchmark::State& state) {
  const auto sessions = seeded();
  const auto ours = [&] {
    Ours ours;
    ours.model.setState(sessions, now);
    ours.tree.setModel(&ours.model);
    ours.expand();
    showExposed(ours.tree);
    paint(ours.tree);
    return ours.model.rowCount();
  };
  const auto reference = [&] {
    Reference reference;
    reference.fill(sessions);
    reference.tree.setModel(&reference.model);
    showExposed(reference.tree);
    paint(reference.tree);
    return reference.model.rowCount();
  };
  // One untimed round of each first: the process's one-time costs (fonts, time-zone data, the first window)
  // would otherwise fall on whichever side runs first.
  benchmark::DoNotOptimize(ours());
  benchmark::DoNotOptimize(reference());
  const auto totals = bench::sideBySide(state, ours, reference);
  state.counters["ratio"] = totals.ratio();
}
BENCHMARK(BM_BuildToFirstPaint)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ScrollPageByPage(benchmark::State& state) {
  const auto sessions = seeded();
  Ours ours;
  ours.model.setState(sessions, now);
  ours.tree.setModel(&ours.model);
  ours.expand();
  showExposed(ours.tree);
  Reference reference;
  reference.fill(sessions);
  reference.tree.setModel(&reference.model);
  showExposed(reference.tree);
  const auto totals =
      bench::sideBySide(state, [&] { return scrollThrough(ours.tree); }, [&] { return scrollThrough(reference.tree); });
  state.counters["ratio"] = totals.ratio();
}
BENCHMARK(BM_ScrollPageByPage)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_RelativeTimeRefresh(benchmark::State& state) {
  const auto sessions = seeded();
  Ours ours;
  ours.model.setState(sessions, now);
  ours.tree.setModel(&ours.model);
  ours.expand();
  showExposed(ours.tree);
  Reference reference;
  reference.fill(sessions);
  reference.tree.setModel(&reference.model);
  showExposed(reference.tree);
  int minute = 0;
  const auto totals = bench::sideBySide(
      state,
      [&] {
        ++minute;
        const auto rows = visible(ours.tree);
        ours.model.refreshTimes(now + std::chrono::minutes(minute), rows);
        paint(ours.tree);
        return rows.size();
      },
      [&] {
        const auto rows = visible(reference.tree);
        for (const QModelIndex& index : rows) {
          const SessionMeta& meta = sessions.sessions[static_cast<std::size_t>(index.row())];
          reference.model.itemFromIndex(index)->setText(QString::fromStdString(
              *meta.title + "\n" + meta.cwd + "\n" + plainAge(meta.updatedAt, now + std::chrono::minutes(minute))));
        }
        paint(reference.tree);
        return rows.size();
      });
  state.counters["ratio"] = totals.ratio();
}
BENCHMARK(BM_RelativeTimeRefresh)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// A session opened or closed changes the grouping: the model resets and the groups are expanded again.
void BM_Regroup(benchmark::State& state) {
  auto sessions = seeded();
  Ours ours;
  ours.model.setState(sessions, now);
  ours.tree.setModel(&ours.model);
  ours.expand();
  showExposed(ours.tree);
  int turn = 0;
  for (auto _ : state) {
    sessions.openIDs = {sessions.sessions[static_cast<std::size_t>(turn++ % 50)].id};
    const auto t0 = std::chrono::steady_clock::now();
    ours.model.setState(sessions, now);
    ours.expand();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}
BENCHMARK(BM_Regroup)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("reference", "a QTreeView over a QStandardItemModel of one text item a session");
  return quv::bench::runWidgetBenchmarks(argc, argv);
}
