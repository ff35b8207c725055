// The status bar's tick during a run's first minute (ten a second): the row redrawn at the tick's time and
// painted, beside a row of plain labels with the same texts in a QHBoxLayout whose run-time label takes the new
// text and is painted the same way (target: at most 3x the labels).
#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <chrono>
#include <memory>

#include "app/chat/status_bar.h"
#include "app/model/app_model.h"
#include "app/platform/view_env.h"
#include "gui_bench_main.h"
#include "side_by_side.h"
#include "support/app/test_env.h"

namespace {

using namespace quv;

void BM_StatusBarTick(benchmark::State& state) {
  auto t = test::makeTestEnv();
  t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json";
  auto view = app::ViewEnv::fixed(app::ColorScheme::light, nullptr);
  app::AppModel model(t->env);
  app::SessionsAndRuns& s = model.state();
  const WallTime start = t->env.clock->now();
  s.sessions = std::vector<SessionMeta>{SessionMeta{.id = "s1", .cwd = t->env.home, .model = "claude-sonnet-4-5"}};
  s.selectedID = std::optional<std::string>("s1");
  s.runs.modify([&](auto& runs) { runs["s1"] = std::make_shared<app::SessionRun>("s1", start); });
  s.runStart = std::optional<WallTime>(start);
  s.runTurn = 3;
  s.personas = app::StringMap<std::string>{{"s1", "reviewer"}};

  QWidget host;
  auto* column = new QVBoxLayout(&host);
  auto* bar = new app::StatusBar(model, *view, &host);
  column->addWidget(bar);
  host.resize(1200, 40);
  bar->evaluate();
  host.show();

  // The reference: the same texts as plain labels.
  QWidget plain;
  auto* row = new QHBoxLayout(&plain);
  row->setSpacing(0);
  std::vector<QLabel*> labels;
  for (const StatusLine::Part& part : bar->line().parts) {
    labels.push_back(new QLabel(QString::fromStdString(part.text)));
    row->addWidget(labels.back());
  }
  row->addStretch(1);
  plain.resize(1200, 40);
  plain.show();

  QImage canvas(QSize(1200, 40), QImage::Format_ARGB32_Premultiplied);
  std::int64_t tick = 0;
  const bench::SideBySide totals = bench::sideBySide(
      state,
      [&] {
        bar->redraw(start + std::chrono::milliseconds(100 * ++tick));
        QPainter painter(&canvas);
        bar->render(&painter);
        return tick;
      },
      [&] {
        const double seconds = 0.1 * static_cast<double>(tick);
        labels.back()->setText(QStringLiteral("run %1s").arg(seconds, 0, 'f', 1));
        QPainter painter(&canvas);
        plain.render(&painter);
        return tick;
      });
  state.counters["ratio"] = totals.ratio();
  state.counters["labels_us"] = 1e6 * totals.referenceSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StatusBarTick)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) { return quv::bench::runWidgetBenchmarks(argc, argv); }
