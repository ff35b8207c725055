// Selecting a session with a 100 MB transcript in the app model (the read on a worker, the transcript
// published on the GUI thread), beside SessionStore::read plus ChatTranscript of the same events in the same
// run (the goal: within 1.1x). Each selection leaves the session first and forgets its cached read, so every
// round reads the file. A 1 ms watchdog timer on the GUI thread keeps the longest time the thread went
// without turning its loop during our side, twice: by the wall clock (which also counts the time a loaded
// machine did not schedule the thread) and by the thread's own CPU time (what our code kept it busy); the
// goal for the latter: never over 16 ms.
// Then the chat column over the same model: switching from a short session to one whose answer is 1 MB, the
// time until the column first paints the new session's rows, beside SessionStore::read plus ChatTranscript of
// that session in the same run (the rows of the session left stay on screen meanwhile).
#include <QtCore/QEvent>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <filesystem>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/chat/chat_row.h"
#include "app/chat/chat_view.h"
#include "app/chat/transcript_view.h"
#include "app/model/app_model.h"
#include "app/model/runtime/shared_heap.h"
#include "gui_watchdog.h"
#include "paired_runs.h"
#include "sample_transcript.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"

namespace {

using namespace quv;
using bench::turnUntil;
using bench::Watchdog;

// Tells when a row inside the transcript's viewport paints while `armed` holds.
class FirstRowPaint final : public QObject {
 public:
  explicit FirstRowPaint(app::TranscriptView& view) : area_(view.viewport()) { qApp->installEventFilter(this); }
  ~FirstRowPaint() override { qApp->removeEventFilter(this); }
  std::function<bool()> armed;
  bool painted = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted && armed && armed()) {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget != nullptr && area_->isAncestorOf(widget) &&
          (dynamic_cast<app::ChatRow*>(widget) != nullptr || widget->parentWidget() != area_)) {
        painted = true;
      }
    }
    return false;
  }

 private:
  QWidget* area_;
};

std::string sessionWithAnswer(const Workspace& workspace, const std::filesystem::path& folder, std::string answer) {
  const auto meta = workspace.newSession(folder, "model", PermissionMode::defaultMode);
  std::string lines = *SessionStore::encodeLine(SessionEvent::header(1, std::chrono::system_clock::now()));
  lines += *SessionStore::encodeLine(SessionEvent::message({Role::user, {TextBlock{"say it"}}}));
  lines += *SessionStore::encodeLine(SessionEvent::message({Role::assistant, {TextBlock{std::move(answer)}}}));
  bench::writeFile(*workspace.store().transcriptPath(meta->id), lines);
  return meta->id;
}

}  // namespace

int main(int argc, char** argv) {
  // As in the program: every thread allocates from the main thread's heap.
  app::shareOneHeap();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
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

  // The column: from a short session to one with a 1 MB answer, until its rows first paint.
  std::string words;
  while (words.size() < (std::size_t{1} << 20)) words += "lorem ipsum dolor sit amet, **bold** `code` words\n";
  const std::string shortID = sessionWithAnswer(workspace, t->home.path(), "short");
  const std::string largeID = sessionWithAnswer(workspace, t->home.path(), words);
  auto view = app::ViewEnv::fixed(app::ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  model.setSelectedID(shortID);
  turnUntil([&] { return !model.isOpening(); });
  app::ChatView chat(model, *view, {});
  chat.resize(900, 800);
  chat.show();
  auto* transcript = chat.findChild<app::TranscriptView*>();
  if (transcript == nullptr) return 1;
  FirstRowPaint paints(*transcript);
  // Back on the short session first (not timed), then the switch, timed to the first paint of the new rows.
  const auto switchToLarge = [&] {
    model.setSelectedID(shortID);
    turnUntil([&] { return !model.isOpening(); });
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    model.forgetChat(largeID);
    paints.painted = false;
    paints.armed = [&] {
      return *model.state().selectedID == largeID && !model.isOpening() &&
             model.state().transcript->items().size() == 2;
    };
    watchdog.start();
    const auto start = std::chrono::steady_clock::now();
    model.setSelectedID(largeID);
    turnUntil([&] { return paints.painted; });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    watchdog.stop();
    paints.armed = nullptr;
    return seconds;
  };
  const auto readLarge = [&] {
    const auto start = std::chrono::steady_clock::now();
    const auto events = workspace.store().read(largeID);
    const ChatTranscript read(*events);
    benchmark::DoNotOptimize(read.items().size());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> ours, reference, ratios;
  for (int round = 0; round < 6; ++round) {
    // The sides take turns going first, as in pairedMedians.
    if (round % 2 == 0) {
      ours.push_back(switchToLarge());
      reference.push_back(readLarge());
    } else {
      reference.push_back(readLarge());
      ours.push_back(switchToLarge());
    }
    ratios.push_back(ours.back() / reference.back());
  }
  const bench::PairedMedians paint{bench::detail::median(ours), bench::detail::median(reference),
                                   bench::detail::median(ratios)};
  fmt::print("column: a 1 MB answer, from a short session\n");
  fmt::print("select to the first paint of its rows  {:8.3f} s\n", paint.ours);
  fmt::print("read + ChatTranscript(events)          {:8.3f} s\n", paint.reference);
  fmt::print("ratio first paint / read+rebuild:      {:.2f}\n", paint.ratio);
  return 0;
}
