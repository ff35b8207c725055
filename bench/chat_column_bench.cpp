// The chat transcript with 10,000 rows of every kind in 10 user turns, beside a word-wrapped QListView of the
// rows' plain texts at the transcript's row width: opening to the first paint at the end (target: at most 1x
// the list), one page up with a paint, measured at the 95th percentile (target: at most 1x), and a streaming
// delta to the last answer at 10,000 rows against the same at 100 rows (target: at most 2x). Both sides are on
// an exposed window, so that a repaint paints there and then.
#include <benchmark/benchmark.h>

#include <QtCore/QBuffer>
#include <QtCore/QStringListModel>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>
#include <QtGui/QWindow>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "app/chat/transcript_view.h"
#include "app/model/runtime/main_timers.h"
#include "app/platform/view_env.h"
#include "side_by_side.h"
#include "gui_bench_main.h"

namespace {

using namespace quv;
using Clock = std::chrono::steady_clock;

constexpr QSize kWindow{900, 800};

// Shows a window and waits until it is exposed: until then a repaint paints nothing.
void showExposed(QWidget& window) {
  window.show();
  for (int i = 0; i < 200 && (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  if (!window.windowHandle()->isExposed()) qFatal("the benchmark's window was never exposed");
}

class NoOpener final : public app::Opener {
 public:
  bool openUrl(const QUrl&) override { return true; }
  bool openFolder(const std::filesystem::path&) override { return true; }
};

std::string tinyPng() {
  QImage image(QSize(48, 32), QImage::Format_ARGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toBase64().toStdString();
}

ToolCard card(std::int64_t id, const char* name, JSONObject input) {
  ToolCard c;
  c.id = "toolu_" + std::to_string(id);
  c.name = name;
  c.input = std::move(input);
  c.status = ToolCard::Status::done;
  c.output = "ok";
  return c;
}

// `rows` items in `turns` user turns, cycling through every kind; no two calls in a row, so each is a row.
std::vector<ChatItem> transcript(int rows, int turns) {
  static const std::string png = tinyPng();
  std::vector<ChatItem> items;
  items.reserve(static_cast<std::size_t>(rows));
  const int perTurn = rows / turns;
  std::int64_t id = 1;
  for (int t = 0; t < turns; ++t) {
    items.push_back(ChatItem{id++, ChatItem::User{"차례 " + std::to_string(t) + "의 질문: 설정 파일을 읽어 주세요"}});
    for (int i = 1; i < perTurn; ++i) {
      const std::string n = std::to_string(i);
      switch (i % 11) {
        case 0: items.push_back(ChatItem{id++, ChatItem::Answer{"답 " + n + ": **설정**은 `settings.json`에 있습니다.\n\n- 하나\n- 둘"}}); break;
        case 1: items.push_back(ChatItem{id++, ChatItem::Thinking{"생각 " + n + " " + std::string(120, 't')}}); break;
        case 2: items.push_back(ChatItem{id++, ChatItem::Tool{card(id, "Read", {{"file_path", JSONValue("src/f" + n + ".cpp")}})}}); break;
        case 3: items.push_back(ChatItem{id++, ChatItem::Answer{"짧은 답 " + n}}); break;
        case 4: items.push_back(ChatItem{id++, ChatItem::Tool{card(id, "Edit", {{"file_path", JSONValue("src/e" + n + ".cpp")}})}}); break;
        case 5: items.push_back(ChatItem{id++, ChatItem::Notice{"알림 " + n}}); break;
        case 6: items.push_back(ChatItem{id++, ChatItem::Task{"작업 " + n, i % 2 == 0}}); break;
        case 7: items.push_back(ChatItem{id++, ChatItem::Goal{"목표 " + n, false}}); break;
        case 8: items.push_back(ChatItem{id++, ChatItem::Attached{"@src/a" + n + ".txt (12줄)"}}); break;
        case 9: items.push_back(ChatItem{id++, ChatItem::Image{ChatImage{"image/png", png, true}}}); break;
        default: {
          RunSummary summary;
          summary.turns = i;
          summary.usage.inputTokens = 1000 + i;
          summary.usage.outputTokens = i;
          items.push_back(ChatItem{id++, ChatItem::Result{summary}});
        }
      }
    }
  }
  items.push_back(ChatItem{id++, ChatItem::Answer{"마지막 답", true}});
  return items;
}

QString plainText(const ChatItem& item) {
  return std::visit(
      [](const auto& kind) -> QString {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (requires { kind.text; }) {
          return QString::fromStdString(kind.text);
        } else if constexpr (std::is_same_v<K, ChatItem::Tool>) {
          return QString::fromStdString(kind.card.name + " · " + kind.card.summary());
        } else if constexpr (std::is_same_v<K, ChatItem::Image>) {
          return QString::fromStdString(kind.image.line());
        } else if constexpr (std::is_same_v<K, ChatItem::Compacted>) {
          return QString::fromStdString(kind.trigger);
        } else {
          return QStringLiteral("완료 · 3턴");
        }
      },
      item.kind);
}

struct Services {
  std::unique_ptr<app::ViewEnv> view = app::ViewEnv::fixed(app::ColorScheme::light, nullptr);
  NoOpener opener;
  ManualClock clock{ManualClock::Sleeps::wait};
  app::MainTimers timers{clock};
  Timing timing{false};
  app::ChatRowServices rows{
      .answer = app::AnswerServices{opener, timers, *view->icons},
      .appearance = *view->appearance,
      .fonts = view->fonts,
      .clock = clock,
      .chatFont = app::AnswerView::familyFont({}, 13, false),
      .answerFonts = {},
  };
};

Services& services() {
  static Services shared;
  return shared;
}

struct Ours {
  app::TranscriptView view{services().rows, services().timing};
  app::ChatRowContext row{.detailsExpanded = false, .cwd = "/home/ann/src", .sessionID = "s"};
  std::map<std::int64_t, double> seconds;
  Ours() { view.resize(kWindow); }
  void present(const std::vector<ChatItem>& items, std::optional<std::size_t> changedFrom = std::nullopt) {
    view.present(items, seconds, true, row, std::string("s"), changedFrom);
  }
  void paint() { view.viewport()->repaint(); }
};

// The list's rows wrap at the transcript's row width: its visible area is inset to that width.
class InsetList final : public QListView {
 public:
  InsetList() {
    const int row = std::min(kWindow.width(), app::TranscriptView::kMaxWidth) - 2 * app::TranscriptView::kInset;
    setFrameShape(QFrame::NoFrame);
    const int side = (kWindow.width() - verticalScrollBar()->sizeHint().width() - row) / 2;
    setViewportMargins(side, 0, side, 0);
  }
};

struct Reference {
  QStringListModel model;
  InsetList list;
  Reference() {
    list.resize(kWindow);
    list.setWordWrap(true);
    list.setUniformItemSizes(false);
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  }
  void fill(const std::vector<ChatItem>& items) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(items.size()));
    for (const ChatItem& item : items) texts.push_back(plainText(item));
    model.setStringList(texts);
    list.setModel(&model);
  }
  void paint() { list.viewport()->repaint(); }
};

void BM_OpenToFirstPaintAtTheEnd(benchmark::State& state) {
  const auto items = transcript(10'000, 10);
  std::size_t rows = 0;
  const auto totals = bench::sideBySide(
      state,
      [&] {
        Ours ours;
        showExposed(ours.view);
        ours.present(items);
        ours.paint();
        rows = ours.view.rowIds().size();
        return rows;
      },
      [&] {
        Reference reference;
        showExposed(reference.list);
        reference.fill(items);
        reference.list.scrollToBottom();
        reference.paint();
        return reference.model.rowCount();
      });
  state.counters["ratio"] = totals.ratio();
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["list_ms"] = 1000 * totals.referenceSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_OpenToFirstPaintAtTheEnd)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

double p95(std::vector<double> samples) {
  std::ranges::sort(samples);
  return samples[std::min(samples.size() - 1, static_cast<std::size_t>(0.95 * static_cast<double>(samples.size())))];
}

// Pages up from the end, each followed by a paint; every page is a sample.
std::vector<double> pagesUp(QScrollBar* bar, const std::function<void()>& paint, int pages) {
  std::vector<double> samples;
  bar->setValue(bar->maximum());
  paint();
  for (int i = 0; i < pages && bar->value() > 0; ++i) {
    const auto t0 = Clock::now();
    bar->setValue(bar->value() - bar->pageStep());
    paint();
    samples.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return samples;
}

void BM_PageUpP95(benchmark::State& state) {
  const auto items = transcript(10'000, 10);
  Ours ours;
  showExposed(ours.view);
  ours.present(items);
  Reference reference;
  showExposed(reference.list);
  reference.fill(items);
  QCoreApplication::processEvents();
  double ratio = 0;
  double listP95 = 0;
  for (auto _ : state) {
    const auto mine = pagesUp(ours.view.verticalScrollBar(), [&] { ours.paint(); }, 200);
    const auto theirs = pagesUp(reference.list.verticalScrollBar(), [&] { reference.paint(); }, 200);
    const double ourP95 = p95(mine);
    listP95 = p95(theirs);
    ratio = ourP95 / listP95;
    state.SetIterationTime(ourP95);
  }
  state.counters["ratio"] = ratio;
  state.counters["list_p95_ms"] = 1000 * listP95;
}
BENCHMARK(BM_PageUpP95)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A streaming delta to the last answer with a paint, at `rows` rows.
double deltaSeconds(int rows, int deltas) {
  auto items = transcript(rows, 10);
  Ours ours;
  showExposed(ours.view);
  ours.present(items);
  ours.paint();
  double total = 0;
  for (int i = 0; i < deltas; ++i) {
    auto& last = std::get<ChatItem::Answer>(items.back().kind);
    last.text += " 한 토막" + std::to_string(i);
    const auto t0 = Clock::now();
    // As the chat view does: the transcript reports its last item, the one a text delta lengthened, as the
    // first that changed.
    ours.present(items, items.size() - 1);
    ours.paint();
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  return total / deltas;
}

void BM_DeltaAtTenThousandRowsAgainstAHundred(benchmark::State& state) {
  double ratio = 0;
  double small = 0;
  for (auto _ : state) {
    const double large = deltaSeconds(10'000, 100);
    small = deltaSeconds(100, 100);
    ratio = large / small;
    state.SetIterationTime(large);
  }
  state.counters["ratio"] = ratio;
  state.counters["rows100_ms"] = 1000 * small;
}
BENCHMARK(BM_DeltaAtTenThousandRowsAgainstAHundred)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return quv::bench::runWidgetBenchmarks(argc, argv); }
