// The app's launch to its first drawn frame ("timing: launch.first_frame", which counts from the process
// start) over a data folder of 1,000 stored sessions, beside a bare Qt Widgets window's first frame measured
// the same way, each a fresh process on the same X display (target: within 1.5x). Both sides end at the same
// event: the turn of the event loop after the first paint of the window, when that paint has been done and
// flushed to the X server (afterFirstPaint in app/controls/first_paint.h). Then the same over 10,000
// and 40,000 stored sessions as on a first launch after a restart: before each launch every file of the data
// folder is dropped from the page cache (posix_fadvise POSIX_FADV_DONTNEED after a syncfs), with the
// listing index the previous launch left (targets: under 300 ms and 600 ms) and, for comparison, without
// it. Run it on a display, e.g. under tests/support/with-display, which also gives it a private session bus.
// The process start is read in clock ticks (10 ms), so each figure is the median of several launches taken
// in turn.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/clock.h"
#include "engine/session/session_event.h"
#include "engine/session/session_store.h"
#include "paired_runs.h"
#include "sample_transcript.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int sessionCount = 1'000;

std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The milliseconds of the first "timing: <label> <ms>" line of `text`.
std::optional<double> millisOf(const std::string& text, const std::string& label) {
  const std::string prefix = "timing: " + label + " ";
  const auto at = text.find(prefix);
  if (at == std::string::npos) return std::nullopt;
  const auto end = text.find('\n', at);
  if (end == std::string::npos) return std::nullopt;  // the line is still being written
  return std::stod(text.substr(at + prefix.size(), end - at - prefix.size()));
}

// A temporary home whose data folder holds the stored sessions, removed at the end. The sessions are made
// by the store, or, for many, written as the store writes them (a private folder, the transcript's header
// line, the meta file), which takes seconds rather than minutes of fsyncs.
struct Home {
  fs::path root;
  fs::path data;
  explicit Home(int count = sessionCount) {
    std::string pattern = (fs::temp_directory_path() / "quv-first-frame-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    data = root / "data" / "quv-mac";
    fs::create_directories(data);
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);
    const quv::SessionStore store(data);
    const auto now = quv::Clock::system().now();
    for (int i = 0; i < count; ++i) {
      const fs::path folder = root / "src" / ("project-" + std::to_string(i % 37));
      const auto at = now - std::chrono::minutes(7 * i);
      if (count <= sessionCount) {
        if (!store.create(folder.string(), "m1", "default", at)) throw std::runtime_error("cannot store a session");
        continue;
      }
      quv::SessionMeta meta;
      meta.id = fmt::format("{:08x}-{:04x}-4000-8000-{:012x}", i, i % 65536, 977 * i);
      meta.cwd = folder.string();
      meta.createdAt = at;
      meta.updatedAt = at;
      meta.model = "m1";
      meta.permissionMode = "default";
      const fs::path dir = data / "sessions" / meta.id;
      fs::create_directories(dir);
      fs::permissions(dir, fs::perms::owner_all);
      quv::bench::writeFile(dir / "transcript.jsonl",
                            *quv::SessionStore::encodeLine(quv::SessionEvent::header(1, at)));
      quv::bench::writeFile(dir / "meta.json", meta.toJSON().jsonString());
    }
  }
  ~Home() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::vector<std::string> environment() const {
    const std::string h = root.string();
    std::vector<std::string> env{"HOME=" + h,
                                 "XDG_DATA_HOME=" + h + "/data",
                                 "XDG_CONFIG_HOME=" + h + "/config",
                                 "XDG_CACHE_HOME=" + h + "/cache",
                                 "XDG_RUNTIME_DIR=" + h + "/run",
                                 "QT_QPA_PLATFORM=xcb",
                                 "QUV_TIMING=1",
                                 "PATH=/usr/bin:/bin"};
    for (const char* key : {"DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"}) {
      if (const char* value = std::getenv(key)) env.push_back(std::string(key) + "=" + value);
    }
    return env;
  }
};

constexpr auto settle = 700ms;

// Drops every file below `folder` from the page cache, as after a restart: written out first, since
// only clean pages can be dropped. The folders' own entries stay cached, as they mostly do.
void dropFromPageCache(const fs::path& folder) {
  if (const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

pid_t start(const std::vector<std::string>& argv, std::vector<std::string> env) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// Waits (generously) for the label's line in `log`; ends the child either way. `before` runs just before
// the launch.
double launch(const std::vector<std::string>& argv, const Home& home, const fs::path& log, const std::string& label,
              const std::function<void()>& before = {}) {
  std::error_code ignored;
  fs::remove(log, ignored);
  if (before) before();
  const pid_t pid = start(argv, home.environment());
  if (pid < 0) throw std::runtime_error("fork failed");
  std::optional<double> ms;
  for (int i = 0; i < 6000 && !ms; ++i) {
    ms = millisOf(readFile(log), label);
    if (!ms) std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // A program killed at its first frame leaves the X server (and the keyring) work it had asked for; the
  // next launch would pay for it, so each starts from a settled display.
  std::this_thread::sleep_for(settle);
  if (!ms) throw std::runtime_error("no " + label + " line from " + argv[0]);
  return *ms;
}

// Times the app's and the bare window's launches once each per iteration and sets the median counters. The side
// that goes first pays for what the other left behind, so the sides take turns.
template <typename App, typename Bare>
void launchesInTurn(benchmark::State& state, const App& app, const Bare& bare) {
  std::vector<double> apps, bares, ratios;
  for (auto _ : state) {
    double a = 0, b = 0;
    if (apps.size() % 2 == 0) {
      a = app();
      b = bare();
    } else {
      b = bare();
      a = app();
    }
    apps.push_back(a);
    bares.push_back(b);
    ratios.push_back(a / b);
    state.SetIterationTime(a / 1e3);
  }
  state.SetLabel("each side: process start to the event-loop turn after its window's first paint and flush");
  state.counters["first_frame_ms"] = quv::bench::detail::median(apps);
  state.counters["bare_ms"] = quv::bench::detail::median(bares);
  state.counters["ratio"] = quv::bench::detail::median(ratios);
}

void BM_LaunchToFirstFrame(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display: run it under tests/support/with-display");
    return;
  }
  const Home home;
  const fs::path appLog = home.data / "timing.log";
  const fs::path bareLog = home.root / "bare.log";
  // The first launch makes the data folder's files (preferences, settings) and fills the page cache.
  launch({QUV_PROGRAM}, home, appLog, "launch.first_frame");
  launch({BARE_WINDOW_PROGRAM, bareLog.string()}, home, bareLog, "bare.first_paint");

  const auto app = [&] { return launch({QUV_PROGRAM}, home, appLog, "launch.first_frame"); };
  const auto bare = [&] { return launch({BARE_WINDOW_PROGRAM, bareLog.string()}, home, bareLog, "bare.first_paint"); };
  launchesInTurn(state, app, bare);
  state.counters["sessions"] = sessionCount;
}

// A first launch after a restart over many stored sessions: `state.range(0)` sessions, and the listing index
// left by the launch before (range(1) 1) or none (0).
void BM_ColdLaunchToFirstFrame(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display: run it under tests/support/with-display");
    return;
  }
  const int count = static_cast<int>(state.range(0));
  const bool withIndex = state.range(1) != 0;
  const Home home(count);
  const fs::path appLog = home.data / "timing.log";
  const fs::path bareLog = home.root / "bare.log";
  const fs::path index = home.data / "session-index";
  // The first launch makes the data folder's files and, after its listing, the index.
  launch({QUV_PROGRAM}, home, appLog, "launch.first_frame");
  for (int i = 0; i < 100 && !fs::exists(index); ++i) std::this_thread::sleep_for(10ms);
  const auto cold = [&] {
    std::error_code ignored;
    if (!withIndex) fs::remove(index, ignored);
    dropFromPageCache(home.data);
  };
  const auto app = [&] { return launch({QUV_PROGRAM}, home, appLog, "launch.first_frame", cold); };
  const auto bare = [&] {
    return launch({BARE_WINDOW_PROGRAM, bareLog.string()}, home, bareLog, "bare.first_paint", cold);
  };
  launchesInTurn(state, app, bare);
  state.counters["sessions"] = count;
  state.counters["index"] = withIndex;
}

}  // namespace

BENCHMARK(BM_LaunchToFirstFrame)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdLaunchToFirstFrame)
    ->ArgNames({"sessions", "index"})
    ->Args({10'000, 1})
    ->Args({40'000, 1})
    ->Args({10'000, 0})
    ->Args({40'000, 0})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
