// Timing: the app's opt-in performance log. Off unless the process starts with QUV_TIMING=1; then named
// timers, measured bodies and the time up to the next drawn frame each go as one line ("timing: <label>
// <ms>") to the sink, by default the file timing.log in the app's data folder. Any thread may call it; when
// off, every call is one flag test.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/clock.h"

namespace quv {

class Timing {
 public:
  using ClockFn = std::function<std::uint64_t()>;           // monotonic nanoseconds
  using Sink = std::function<void(const std::string& line)>;  // one line, without its line feed
  using Post = std::function<void(std::function<void()>)>;    // runs work later on the main thread

  static constexpr std::string_view envKey = "QUV_TIMING";

  // Missing clock and sink take the defaults (monotonic uptime; the timing.log file sink). Without a
  // poster the end-of-frame pass runs at once, in the frame() call.
  Timing(bool enabled, ClockFn clock = {}, Sink sink = {}, Post post = {});

  // The process's instance, made on first use, enabled when QUV_TIMING is exactly "1".
  static Timing& shared();
  // Drops the shared instance so the next shared() reads the environment again. Tests only: references
  // to the old instance must be gone.
  static void resetSharedForTesting();

  bool enabled() const { return enabled_; }
  // The main-thread poster for frame(), installed once the app's executor runs.
  void setPost(Post post);

  // Starts (or restarts) the label's timer.
  void begin(std::string_view label) {
    if (enabled_) beginTimer(label);
  }
  // Ends the label's timer and writes its line; nothing, and no line, when it was not running.
  std::optional<double> end(std::string_view label) {
    if (!enabled_) return std::nullopt;
    return endTimer(label);
  }
  // Runs `body` and writes the time it took, also when it throws.
  template <class F>
  decltype(auto) measure(std::string_view label, F&& body);
  // Runs `body` and keeps the time it took as a sample of the label, for flush().
  template <class F>
  decltype(auto) sample(std::string_view label, F&& body);
  // Writes a line with a duration measured elsewhere.
  void log(std::string_view label, double milliseconds) {
    if (enabled_) write(label, milliseconds);
  }
  // Makes a running timer end with the next drawn frame.
  void arm(std::string_view label);
  // Starts the label's timer unless it runs, and makes it end with the next frame as a sample.
  void beginSample(std::string_view label);
  // Called on every draw: queues one end-of-frame pass when something is armed and none is queued.
  void frame() {
    if (enabled_) queueFrame();
  }
  // The end-of-frame pass: ends every armed timer; samples are kept, the rest written by label.
  void endArmed();
  // Writes one statistics line per label that has samples, in the given order, and forgets them.
  void flush(const std::vector<std::string>& labels);
  // Starts the label's timer at the moment the process started, when that can be read.
  void beginAtProcessStart(std::string_view label);

  // The process's start time from /proc/self/stat; nothing when it cannot be read.
  static std::optional<WallTime> processStart();
  // Seconds since the process started (never negative); nothing when unknown.
  static std::optional<double> secondsSinceProcessStart();
  // The start time in clock ticks since boot: field 22 of a /proc/<pid>/stat text.
  static std::optional<std::uint64_t> startTicks(std::string_view stat);

  // "timing: <label> <ms>" with one decimal.
  static std::string line(std::string_view label, double milliseconds);
  // "timing: <label> n=<n> p50=<v> p90=<v> max=<v>", nearest-rank values; `samples` must not be empty.
  static std::string statsLine(std::string_view label, std::vector<double> samples);
  // The default clock: CLOCK_MONOTONIC in nanoseconds.
  static std::uint64_t uptimeNanos();

 private:
  void beginTimer(std::string_view label);
  std::optional<double> endTimer(std::string_view label);
  void queueFrame();
  void write(std::string_view label, double milliseconds);
  void addSample(std::string_view label, double milliseconds);
  static double millisBetween(std::uint64_t start, std::uint64_t end);

  // Writes (or samples) the time since `start` when the scope ends, also by an exception.
  struct Stopwatch {
    Timing& timing;
    std::string_view label;
    bool sampled;
    std::uint64_t start;
    ~Stopwatch() {
      const double ms = millisBetween(start, timing.clock_());
      if (sampled) {
        timing.addSample(label, ms);
      } else {
        timing.write(label, ms);
      }
    }
  };

  const bool enabled_;
  const ClockFn clock_;
  const Sink sink_;

  std::mutex lock;
  Post post_;
  std::map<std::string, std::uint64_t, std::less<>> starts_;
  std::set<std::string, std::less<>> armed_;
  std::set<std::string, std::less<>> sampled_;
  std::map<std::string, std::vector<double>, std::less<>> samples_;
  bool frameQueued_ = false;
};

template <class F>
decltype(auto) Timing::measure(std::string_view label, F&& body) {
  if (!enabled_) return std::forward<F>(body)();
  Stopwatch watch{*this, label, false, clock_()};
  return std::forward<F>(body)();
}

template <class F>
decltype(auto) Timing::sample(std::string_view label, F&& body) {
  if (!enabled_) return std::forward<F>(body)();
  Stopwatch watch{*this, label, true, clock_()};
  return std::forward<F>(body)();
}

}  // namespace quv
