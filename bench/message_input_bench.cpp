// Typing into the composer while an answer streams: 500 keystrokes (Latin key presses and Hangul commits from
// an input method, alternating), each after one streamed delta has grown the last of 2,000 transcript rows
// (a list view standing in for the chat column). Timed: the key event to the input repainted. The reference
// is a bare QPlainTextEdit in the same window, given the same keystroke right after ours under the same
// stream, kept as tall as the input (which grows with its lines up to 160 px) between keystrokes, so both
// lay out and paint as many lines. Reported: the p95 of each in microseconds and their ratio (target: at
// most 1.5).
#include <benchmark/benchmark.h>

#include <QtCore/QStringListModel>
#include <QtGui/QInputMethodEvent>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "app/composer/composer.h"
#include "app/composer/recording_composer_model.h"
#include "app/platform/view_env.h"
#include "app/composer/at_index_builder.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"
#include "gui_bench_main.h"

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> samples, double share) {
  std::sort(samples.begin(), samples.end());
  return samples[static_cast<std::size_t>(share * static_cast<double>(samples.size() - 1))];
}

double p95(std::vector<double> samples) { return percentile(std::move(samples), 0.95); }

// One keystroke into `target`: a Latin key press, or a syllable committed by an input method.
void keystroke(QWidget& target, int n) {
  if (n % 2 == 0) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&target, &release);
  } else {
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("한"));
    QApplication::sendEvent(&target, &commit);
  }
}

double timed(QPlainTextEdit& input, int n) {
  const auto t0 = Clock::now();
  keystroke(input, n);
  input.viewport()->repaint();
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

void TypingWhileStreaming(benchmark::State& state) {
  using namespace quv::app;
  auto view = ViewEnv::fixed(ColorScheme::light, std::make_unique<quv::test::RecordingNotifier>());
  quv::test::RecordingComposerModel model;
  model.running = true;
  quv::ComposerDraft draft;

  QWidget window;
  window.resize(1200, 900);
  auto* column = new QVBoxLayout(&window);
  QStringList rows;
  for (int i = 0; i < 2000; ++i) rows << QStringLiteral("row %1: 모델이 파일을 읽고 답을 씁니다").arg(i);
  QStringListModel transcript(rows);
  auto* list = new QListView(&window);
  list->setModel(&transcript);
  list->setUniformItemSizes(true);
  column->addWidget(list, 1);
  auto* bottom = new QHBoxLayout;
  auto* composer = new Composer(model, draft, *view, &window);
  auto* bare = new QPlainTextEdit(&window);
  bare->setFixedHeight(44);
  bottom->addWidget(composer, 1);
  bottom->addWidget(bare, 1);
  column->addLayout(bottom);
  window.show();
  QApplication::processEvents();

  std::vector<double> ours, reference;
  for (auto _ : state) {
    ours.clear();
    reference.clear();
    draft.text.clear();
    composer->refresh();
    bare->clear();
    bare->setFixedHeight(MessageInput::minHeight);
    QString last = rows.back();
    for (int n = 0; n < 500; ++n) {
      last += QStringLiteral(" 다음 토큰");
      transcript.setData(transcript.index(1999), last);
      list->scrollToBottom();
      if (bare->height() != composer->input().height()) bare->setFixedHeight(composer->input().height());
      QApplication::processEvents();
      ours.push_back(timed(composer->input(), n));
      reference.push_back(timed(*bare, n));
    }
    state.SetIterationTime(p95(ours) / 1e6);
  }
  state.counters["p95_us"] = p95(ours);
  state.counters["bare_p95_us"] = p95(reference);
  state.counters["ratio"] = p95(ours) / p95(reference);
  state.counters["typed"] = static_cast<double>(draft.text.size());
}
BENCHMARK(TypingWhileStreaming)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

// The same typing with the @-menu open over a 60,000-path index, one query per keystroke, beside the same
// typing into a second composer without a mention (no menu). The event loop runs between keys, as it does
// while a person types. Timed: the key event to the input repainted (with whatever else the window had to
// repaint by then). Reported: the p95 of each and their ratio (target: at most 1.5), and apart the p95 of
// what a key of ours left for the event loop (the menu's repaint when its lines changed).
void TypingWithTheAtMenuOpen(benchmark::State& state) {
  using namespace quv::app;
  auto env = quv::test::makeTestEnv();
  auto view = ViewEnv::fixed(ColorScheme::light, std::make_unique<quv::test::RecordingNotifier>());
  quv::test::RecordingComposerModel model;
  quv::ComposerDraft withMenu, without;
  QWidget window;
  window.resize(1200, 400);
  auto* row = new QHBoxLayout(&window);
  auto* menu = new Composer(model, withMenu, *view, &window);
  auto* plain = new Composer(model, without, *view, &window);
  row->addWidget(menu, 1);
  row->addWidget(plain, 1);
  menu->useAtIndex(*env->env.workers, env->clock);
  menu->atIndex()->lister = [](const std::filesystem::path&) {
    quv::at_files::PathList listed;
    for (int i = 0; i < 60000; ++i) {
      listed.paths.push_back("src/area" + std::to_string(i % 97) + "/module" + std::to_string(i % 1013) + "/file" +
                             std::to_string(i) + ".cpp");
    }
    return listed;
  };
  window.show();
  QApplication::processEvents();
  static const char* letters = "srcmodulefileareaxyz";
  std::vector<double> ours, reference, after;
  for (auto _ : state) {
    ours.clear();
    reference.clear();
    after.clear();
    menu->input().applyEdit("@", 1);
    if (!QTest::qWaitFor([menu] { return !menu->atIndex()->loading(); }, 60000)) {
      state.SkipWithError("the @ list never finished loading");
      break;
    }
    plain->input().applyEdit("x", 1);
    for (int n = 0; n < 500; ++n) {
      if (n % 20 == 0) {
        menu->input().applyEdit("@", 1);
        plain->input().applyEdit("x", 1);
        // The restart is not timed, and neither is its repaint: drawn now, it is not billed to the next key.
        QApplication::processEvents();
      }
      const QString letter = QString(QChar(letters[n % 20]));
      const auto key = [&letter](QPlainTextEdit& input) {
        const auto t0 = Clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, letter);
        QApplication::sendEvent(&input, &press);
        input.viewport()->repaint();
        return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      };
      ours.push_back(key(menu->input()));
      // What the key left for the event loop (the menu's repaint after a change of its lines), timed apart.
      const auto t0 = Clock::now();
      QApplication::processEvents();
      after.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      reference.push_back(key(plain->input()));
      QApplication::processEvents();
    }
    state.SetIterationTime(p95(ours) / 1e6);
  }
  state.counters["p95_us"] = p95(ours);
  state.counters["no_menu_p95_us"] = p95(reference);
  state.counters["ratio"] = p95(ours) / p95(reference);
  state.counters["after_key_p95_us"] = p95(after);
  // One key in twenty changes the menu's lines here: the p99 shows what such a key costs.
  state.counters["p99_ratio"] = percentile(ours, 0.99) / percentile(reference, 0.99);
}
BENCHMARK(TypingWithTheAtMenuOpen)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return quv::bench::runWidgetBenchmarks(argc, argv); }
