// The app's launch to its first drawn frame ("timing: launch.first_frame", which counts from the process
// start) over a data folder of 1,000 stored sessions, beside a bare Qt Widgets window's first paint measured
// the same way, each a fresh process on the same X display (target: within 2x). Run it on a display, e.g.
// under tests/support/with-display, which also gives it a private session bus. The process start is read in
// clock ticks (10 ms), so each figure is the median of several launches taken in turn.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/clock.h"
#include "engine/session/session_store.h"
#include "paired_runs.h"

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

// A temporary home whose data folder holds the stored sessions, removed at the end.
struct Home {
  fs::path root;
  fs::path data;
  Home() {
    std::string pattern = (fs::temp_directory_path() / "quv-first-frame-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    data = root / "data" / "quv-mac";
    fs::create_directories(data);
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);
    const quv::SessionStore store(data);
    const auto now = quv::Clock::system().now();
    for (int i = 0; i < sessionCount; ++i) {
      const fs::path folder = root / "src" / ("project-" + std::to_string(i % 37));
      if (!store.create(folder.string(), "m1", "default", now - std::chrono::minutes(7 * i))) {
        throw std::runtime_error("cannot store a session");
      }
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

// Waits (generously) for the label's line in `log`; ends the child either way.
double launch(const std::vector<std::string>& argv, const Home& home, const fs::path& log, const std::string& label) {
  std::error_code ignored;
  fs::remove(log, ignored);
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
  std::vector<double> apps, bares, ratios;
  for (auto _ : state) {
    // The side that goes first pays for what the other left behind, so the sides take turns.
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
  state.counters["sessions"] = sessionCount;
  state.counters["first_frame_ms"] = quv::bench::detail::median(apps);
  state.counters["bare_ms"] = quv::bench::detail::median(bares);
  state.counters["ratio"] = quv::bench::detail::median(ratios);
}

}  // namespace

BENCHMARK(BM_LaunchToFirstFrame)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
