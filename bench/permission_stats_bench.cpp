// Counting the permission records of every stored session in the app model (the count on a worker, awaited
// on the GUI thread) over 1,000 sessions of about 500 KB each (500 MB), beside a bare SessionStore::read loop
// over the same sessions in the same run (the goal: within 1.2x), with simdjson's document stream over the same
// files, counting the permission lines, reported as the floor. The GUI thread's longest busy stretch while the
// model counts has the goal of at most 16 ms. "--sessions N" and "--kb N" shrink the set.
#include <QtCore/QCoreApplication>
#include <qcoro/qcorotask.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <simdjson.h>

#include "app/model/app_model.h"
#include "gui_watchdog.h"
#include "paired_runs.h"
#include "sample_transcript.h"
#include "support/app/test_env.h"

namespace {

using namespace quv;

int option(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  }
  return fallback;
}

// The permission lines of one transcript by simdjson's document stream: the least a counter must do.
std::size_t simdjsonPermissions(const std::filesystem::path& path, simdjson::dom::parser& parser) {
  simdjson::padded_string bytes;
  if (simdjson::padded_string::load(path.string()).get(bytes) != simdjson::SUCCESS) return 0;
  simdjson::dom::document_stream stream;
  if (parser.parse_many(bytes, std::max<std::size_t>(bytes.size(), 1 << 20)).get(stream) != simdjson::SUCCESS) {
    return 0;
  }
  std::size_t found = 0;
  for (auto document : stream) {
    std::string_view type;
    if (document["type"].get(type) == simdjson::SUCCESS && type == "permission") ++found;
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication qapp(argc, argv);
  const int sessions = option(argc, argv, "--sessions", 1000);
  const int kilobytes = option(argc, argv, "--kb", 500);
  auto t = test::makeTestEnv();
  const SessionStore store(t->env.paths.dataRoot);
  const std::string body = bench::makeTranscript(std::size_t(kilobytes) << 10);
  const char* tools[] = {"Bash", "Read", "Edit", "Grep", "Glob", "WebFetch", "Write"};
  for (int i = 0; i < sessions; ++i) {
    auto meta = store.create(t->home.path().string(), "model", "default", t->clock->now());
    if (!meta) return 1;
    std::string log = body;
    for (int r = 0; r < 20; ++r) {
      const bool asked = (i + r) % 4 == 0;
      log += *SessionStore::encodeLine(SessionEvent::permission(tools[(i + r) % 7], asked ? "ask" : "allow", "rule",
                                                                 asked ? std::optional("once") : std::nullopt));
    }
    bench::writeFile(*store.transcriptPath(meta->id), log);
  }

  app::AppModel model(t->env);
  bench::Watchdog watchdog;
  int counted = 0;
  simdjson::dom::parser parser;
  const auto all = bench::pairedMedians(
      4,
      [&] {
        watchdog.start();
        std::optional<app::AppModel::AllPermissionStats> got;
        auto keep = [&](app::AppModel::AllPermissionStats value) { got = std::move(value); };
        model.allPermissionStats().then(keep);
        bench::turnUntil([&] { return got.has_value(); });
        watchdog.stop();
        counted = got->sessions;
      },
      [&] {
        std::size_t events = 0;
        for (const SessionMeta& meta : store.list()) {
          if (auto read = store.read(meta.id)) events += read->size();
        }
        benchmark::DoNotOptimize(events);
      });
  std::size_t permissions = 0;
  auto streamAll = [&] {
    for (const SessionMeta& meta : store.list()) permissions += simdjsonPermissions(*store.transcriptPath(meta.id), parser);
  };
  const double floor = bench::detail::secondsOf(streamAll);
  fmt::print("permission stats: {} sessions of {} KB ({:.0f} MB), {} counted, {} permission lines\n", sessions,
             kilobytes, double(sessions) * (double(body.size()) / (1 << 20)), counted, permissions);
  fmt::print("AppModel allPermissionStats (worker)  {:8.3f} s\n", all.ours);
  fmt::print("SessionStore::read loop               {:8.3f} s\n", all.reference);
  fmt::print("simdjson document stream (floor)      {:8.3f} s\n", floor);
  fmt::print("ratio stats / read loop:              {:.2f} (goal: at most 1.2)\n", all.ratio);
  fmt::print("longest GUI-thread gap (wall clock):  {} ms\n", watchdog.longestMs);
  fmt::print("longest GUI-thread busy stretch:      {:.1f} ms (goal: at most 16)\n", watchdog.longestBusyMs);
  return 0;
}
