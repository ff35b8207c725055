// Ten open sessions of 100,000 transcript lines each in the app model, each shown once and then left for the
// next, beside the transcripts' own size on disk in the same run. The goals: the model's resident memory with
// all ten open is at most 500 MB, and each session not shown holds at most 5 MB beyond its row in the list
// (what the model itself counts it keeps in memory, and the growth of resident memory per hidden session from
// the first shown to the tenth). Then the time to show a hidden session again, beside a read of its transcript.
// Last the chat column over the shown session: what drawing it adds to resident memory, beside what a copy of
// the transcript's segments (the values of all its rows) adds in the same run.
// First, on its own: one session of a 267 MB transcript shown in the model, its resident memory beside the
// transcript's size (what the model keeps whole is the newest turns the chat draws, and an index of the rest),
// and the peak of resident memory while it was read beside the same size and beside the peak of a read that
// builds the whole transcript before it writes it out and lends it.
// QUV_BENCH_LINES sets another count of lines; QUV_BENCH_SHOWN_MB another size of the one shown session.
#include <QtWidgets/QApplication>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "app/chat/chat_view.h"
#include "app/chat/transcript_view.h"
#include "app/model/app_model.h"
#include "core/transcript/parked_transcript.h"
#include "app/platform/view_env.h"
#include "app/model/runtime/shared_heap.h"
#include "gui_watchdog.h"
#include "sample_transcript.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"

namespace {

using namespace quv;

// The seconds `work` takes.
template <typename Work>
double timed(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One figure of /proc/self/status, in bytes: "VmRSS: %zu kB" (resident now) or "VmHWM: %zu kB" (its peak).
std::size_t statusBytes(const char* format) {
  std::size_t kilobytes = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, format, &kilobytes) == 1) break;
    }
    std::fclose(f);
  }
  return kilobytes * 1024;
}

// This process's resident memory now, in bytes.
std::size_t residentBytes() { return statusBytes("VmRSS: %zu kB"); }

// The peak of resident memory since the last resetPeak(), in bytes.
std::size_t peakBytes() { return statusBytes("VmHWM: %zu kB"); }
void resetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

double megabytes(double bytes) { return bytes / (1 << 20); }

}  // namespace

int main(int argc, char** argv) {
  // As in the program: every thread allocates from the main thread's heap.
  app::shareOneHeap();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  const char* asked = std::getenv("QUV_BENCH_LINES");
  const std::size_t lines = asked != nullptr ? std::strtoull(asked, nullptr, 10) : 100'000;
  constexpr int sessions = 10;

  const auto settledResident = [] {
    for (int turn = 0; turn < 200; ++turn) QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QCoreApplication::processEvents();
    malloc_trim(0);
    return residentBytes();
  };
  {
    const char* shownAsked = std::getenv("QUV_BENCH_SHOWN_MB");
    const std::size_t shownBytes = (shownAsked != nullptr ? std::strtoull(shownAsked, nullptr, 10) : 267) << 20;
    auto one = test::makeTestEnv();
    const Workspace store{SessionStore(one->env.paths.dataRoot)};
    const auto folder = one->home.path() / "shown";
    std::filesystem::create_directories(folder);
    auto meta = store.newSession(folder, "model", PermissionMode::defaultMode);
    if (!meta) return 1;
    std::size_t size = 0;
    {
      const std::string log = bench::makeTranscript(shownBytes);
      bench::writeFile(*store.store().transcriptPath(meta->id), log);
      size = log.size();
    }
    // The reference for the read's peak: the same file read whole into memory, then written out and lent.
    double wholePeak = 0;
    double wholeTook = 0;
    {
      const std::size_t from = settledResident();
      resetPeak();
      wholeTook = timed([&] {
        ChatTranscript whole = store.transcript(meta->id);
        benchmark::DoNotOptimize(ParkedTranscript::parkLending(whole, one->env.paths.dataRoot, 20).has_value());
      });
      wholePeak = static_cast<double>(peakBytes()) - static_cast<double>(from);
    }
    const std::size_t start = settledResident();
    app::AppModel model(one->env);
    model.reloadSessions();
    bench::turnUntil([&] { return model.state().sessions->size() == 1; });
    resetPeak();
    const double took = timed([&] {
      model.openSession(meta->id);
      bench::turnUntil([&] { return !model.isOpening(); });
    });
    const double peak = static_cast<double>(peakBytes()) - static_cast<double>(start);
    const double shown = static_cast<double>(settledResident()) - static_cast<double>(start);
    const app::ShownHolding held = model.shownHolding();
    const TranscriptHolding& b = held.before;
    const TranscriptHolding& d = held.drawn;
    fmt::print("one shown session, {:.1f} MB transcript on disk, {} items\n", megabytes(size), b.items + d.items);
    fmt::print("resident, the one shown                 {:8.1f} MB\n", megabytes(shown));
    fmt::print("ratio resident / transcript on disk:    {:.3f}\n", shown / static_cast<double>(size));
    fmt::print("peak resident while it was read         {:8.1f} MB (ratio to the transcript {:.3f})\n", megabytes(peak),
               peak / static_cast<double>(size));
    fmt::print("peak of a whole read, then written out  {:8.1f} MB (ratio to the transcript {:.3f}; the model's read "
               "/ it: {:.3f})\n",
               megabytes(wholePeak), wholePeak / static_cast<double>(size), peak / wholePeak);
    fmt::print("opening it / the whole read written out {:.3f} s / {:.3f} s (ratio {:.2f})\n", took, wholeTook,
               took / wholeTook);
    fmt::print("content bytes kept of the drawn turns   {:8.1f} MB ({} items)\n",
               megabytes(static_cast<double>(d.toolOutputBytes + d.thinkingBytes + d.imageBytes + d.textBytes)), d.items);
    fmt::print("content bytes kept before them          {:8} ({} items, {} lent)\n",
               b.toolOutputBytes + b.thinkingBytes + b.imageBytes + b.textBytes, b.items, held.lent);
  }
  settledResident();

  auto t = test::makeTestEnv();
  const Workspace workspace{SessionStore(t->env.paths.dataRoot)};
  std::vector<std::string> ids;
  std::size_t onDisk = 0;
  {
    const std::string log = bench::makeTranscriptOfLines(lines);
    for (int i = 0; i < sessions; ++i) {
      const auto folder = t->home.path() / ("project" + std::to_string(i));
      std::filesystem::create_directories(folder);
      auto meta = workspace.newSession(folder, "model", PermissionMode::defaultMode);
      if (!meta) return 1;
      bench::writeFile(*workspace.store().transcriptPath(meta->id), log);
      ids.push_back(meta->id);
      onDisk += log.size();
    }
  }

  app::AppModel model(t->env);
  model.reloadSessions();
  bench::turnUntil([&] { return model.state().sessions->size() == sessions; });
  const std::size_t before = residentBytes();
  std::size_t afterFirst = 0;
  for (int i = 0; i < sessions; ++i) {
    model.openSession(ids[i]);
    bench::turnUntil([&] { return !model.isOpening(); });
    // Frees handed to workers land before the figure is taken.
    for (int turn = 0; turn < 50; ++turn) QCoreApplication::processEvents();
    if (i == 0) afterFirst = residentBytes();
  }
  for (int turn = 0; turn < 200; ++turn) QCoreApplication::processEvents();
  const std::size_t afterAll = residentBytes();

  std::size_t keptMost = 0;
  std::uint64_t spilled = 0;
  for (int i = 0; i < sessions - 1; ++i) {
    const app::SessionHolding held = model.holding(ids[i]);
    const TranscriptHolding& m = held.memory;
    keptMost = std::max(keptMost, m.toolOutputBytes + m.thinkingBytes + m.imageBytes + m.textBytes);
    spilled += held.spilledBytes;
  }
  // Showing the last hidden session again (read back from its spill on the GUI thread: the model keeps the six
  // most recent reads), beside a read of its transcript file.
  const double showAgain = timed([&] {
    model.setSelectedID(ids[sessions - 2]);
    bench::turnUntil([&] { return !model.isOpening(); });
  });
  const double read = timed([&] { benchmark::DoNotOptimize(workspace.chat(ids[sessions - 2]).transcript.items().size()); });

  const double all = static_cast<double>(afterAll - before);
  const double perHidden = (static_cast<double>(afterAll) - static_cast<double>(afterFirst)) / (sessions - 1);
  fmt::print("{} open sessions of {} lines, {:.0f} MB of transcripts on disk ({:.1f} MB each)\n", sessions, lines,
             megabytes(onDisk), megabytes(onDisk) / sessions);
  fmt::print("resident, one shown and none hidden     {:8.1f} MB\n", megabytes(afterFirst - before));
  fmt::print("resident, one shown and nine hidden     {:8.1f} MB (goal: at most 500)\n", megabytes(all));
  fmt::print("ratio resident / transcripts on disk:   {:.3f}\n", all / static_cast<double>(onDisk));
  fmt::print("growth per hidden session               {:8.2f} MB (goal: at most 5)\n", megabytes(perHidden));
  fmt::print("content bytes a hidden session keeps    {:8} (largest of the nine)\n", keptMost);
  fmt::print("written out to spills                   {:8.1f} MB\n", megabytes(static_cast<double>(spilled)));
  fmt::print("showing a hidden session again, spilled {:8.3f} s\n", showAgain);
  fmt::print("Workspace::chat of its transcript       {:8.3f} s\n", read);
  fmt::print("ratio show again / read:                {:.2f}\n", showAgain / read);

  // The column draws the shown session: the rows near the end of its last turns. Each figure is taken once the
  // frees handed to workers have landed and the heap has given back what it no longer uses.
  const auto settled = [&] { return static_cast<double>(settledResident()); };
  const double beforeColumn = settled();
  auto view = app::ViewEnv::fixed(app::ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  double column = 0;
  std::size_t rows = 0;
  {
    app::ChatView chat(model, *view, {});
    chat.resize(900, 800);
    chat.show();
    column = settled() - beforeColumn;
    if (auto* transcript = chat.findChild<app::TranscriptView*>()) rows = transcript->rowIds().size();
  }
  const double beforeCopy = settled();
  double copy = 0;
  {
    // Of the whole items: the shown transcript lends those before the drawn turns to its spill.
    const ChatTranscript& shown = *model.state().transcript;
    std::vector<ChatSegment> segments;
    {
      std::vector<ChatItem> whole;
      whole.reserve(shown.items().size());
      for (std::size_t i = 0; i < shown.items().size(); ++i) whole.push_back(shown.whole(i));
      segments = chat_display::segments(whole, false);
    }
    copy = settled() - beforeCopy;
    benchmark::DoNotOptimize(segments.size());
  }
  fmt::print("the column drawing the shown session    {:8.1f} MB ({} rows drawn)\n", megabytes(column), rows);
  fmt::print("a copy of the shown session's segments  {:8.1f} MB\n", megabytes(copy));
  fmt::print("ratio column / copy:                    {:.3f}\n", column / copy);
  return 0;
}
