/*
 * Measures durations and turns them into log lines. A start time is kept per label until end() or
 * an end-of-frame pass takes it out; the pass either writes a line or stores a sample, and flush()
 * later condenses the samples into statistics. The maps, the armed labels and the queued-frame
 * flag share one mutex, while the sink and the poster are called after it is released, so they may
 * call back into the timer. The process start is worked out from the kernel's own record, so that
 * a timer can begin before this code first ran.
 */
#include "core/workspace/timing.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "core/workspace/timing_file.h"
#include "core/workspace/workspace.h"
#include "engine/base/decimal_integer.h"
#include "engine/base/files.h"

namespace quv {
namespace {

std::uint64_t nanosOf(clockid_t id) {
  timespec ts{};
  ::clock_gettime(id, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

// The default sink: timing.log in the data folder, opened on the first line.
void fileSink(const std::string& line) {
  // One static writer serves every instance that uses the default sink; its path is worked out
  // once, with the first line.
  static TimingFile file(Workspace::defaultRoot() / TimingFile::fileName);
  file.write(line);
}

// The shared instance and its guard; reset only by tests.
std::mutex sharedLock;
std::unique_ptr<Timing>& sharedSlot() {
  static std::unique_ptr<Timing> slot;
  return slot;
}

// The nearest-rank value at fraction p of sorted samples.
double rank(const std::vector<double>& sorted, double p) {
  // The rank counts from 1 and the index from 0: 5 samples at p = 0.9 give ceil(4.5) = 5, so index
  // 4. An empty vector has no valid index, so callers must pass at least one sample.
  const auto k = static_cast<std::int64_t>(std::ceil(static_cast<double>(sorted.size()) * p));
  std::size_t index = k <= 1 ? 0 : static_cast<std::size_t>(k - 1);
  index = std::min(index, sorted.size() - 1);
  return sorted[index];
}

}  // namespace

Timing::Timing(bool enabled, ClockFn clock, Sink sink, Post post)
    : enabled_(enabled),
      clock_(clock ? std::move(clock) : ClockFn(&Timing::uptimeNanos)),
      sink_(sink ? std::move(sink) : Sink(&fileSink)),
      post_(std::move(post)) {}

Timing& Timing::shared() {
  std::lock_guard g(sharedLock);
  auto& slot = sharedSlot();
  if (!slot) {
    // getenv needs a terminated string, which a string_view does not promise, hence the copy. The
    // variable is read once per instance; changing it later has no effect on an existing one.
    const char* value = std::getenv(std::string(envKey).c_str());
    slot = std::make_unique<Timing>(value != nullptr && std::string_view(value) == "1");
  }
  return *slot;
}

void Timing::resetSharedForTesting() {
  std::lock_guard g(sharedLock);
  sharedSlot().reset();
}

void Timing::setPost(Post post) {
  std::lock_guard g(lock);
  post_ = std::move(post);
}

std::uint64_t Timing::uptimeNanos() { return nanosOf(CLOCK_MONOTONIC); }

double Timing::millisBetween(std::uint64_t start, std::uint64_t end) {
  // The values are unsigned, so an end before the start would wrap to a huge number; it counts as
  // 0 instead. 2,500,000 ns apart gives 2.5.
  return end < start ? 0.0 : static_cast<double>(end - start) / 1'000'000.0;
}

std::string Timing::line(std::string_view label, double milliseconds) {
  return fmt::format("timing: {} {:.1f}", label, milliseconds);
}

std::string Timing::statsLine(std::string_view label, std::vector<double> samples) {
  // Sorts its own copy; rank() needs ascending order, and the last element is then the maximum.
  std::sort(samples.begin(), samples.end());
  return fmt::format("timing: {} n={} p50={:.1f} p90={:.1f} max={:.1f}", label, samples.size(), rank(samples, 0.5),
                     rank(samples, 0.9), samples.back());
}

// Tests neither enabled_ nor takes the lock: callers have checked the flag, and a sink may be
// called from several threads at once.
void Timing::write(std::string_view label, double milliseconds) { sink_(line(label, milliseconds)); }

void Timing::addSample(std::string_view label, double milliseconds) {
  std::lock_guard g(lock);
  auto it = samples_.find(label);
  if (it == samples_.end()) it = samples_.emplace(std::string(label), std::vector<double>{}).first;
  it->second.push_back(milliseconds);
}

void Timing::beginTimer(std::string_view label) {
  // Read before taking the lock, so the start is the moment of the call and not the moment the
  // mutex came free.
  const std::uint64_t now = clock_();
  std::lock_guard g(lock);
  auto it = starts_.find(label);
  if (it == starts_.end()) {
    starts_.emplace(std::string(label), now);
  } else {
    it->second = now;
  }
}

std::optional<double> Timing::endTimer(std::string_view label) {
  const std::uint64_t now = clock_();
  std::uint64_t start;
  {
    std::lock_guard g(lock);
    // Disarmed together with its start, so that a later begin() of the same label is not ended by
    // a frame it was never armed for.
    if (auto armed = armed_.find(label); armed != armed_.end()) armed_.erase(armed);
    auto it = starts_.find(label);
    if (it == starts_.end()) return std::nullopt;
    start = it->second;
    starts_.erase(it);
  }
  const double ms = millisBetween(start, now);
  write(label, ms);
  return ms;
}

void Timing::arm(std::string_view label) {
  if (!enabled_) return;
  std::lock_guard g(lock);
  // Only a running timer is armed; an unknown label would otherwise make a frame queue a pass with
  // nothing to end.
  if (starts_.find(label) != starts_.end()) armed_.emplace(label);
}

void Timing::beginSample(std::string_view label) {
  if (!enabled_) return;
  const std::uint64_t now = clock_();
  std::lock_guard g(lock);
  // A running timer keeps its earlier start, so repeated calls before one frame measure from the
  // first of them.
  if (starts_.find(label) == starts_.end()) starts_.emplace(std::string(label), now);
  armed_.emplace(label);
  // Nothing takes a label out of this set again: from now on the end-of-frame pass stores it as a
  // sample, even when it was started by begin() and arm().
  sampled_.emplace(label);
}

void Timing::queueFrame() {
  Post post;
  {
    std::lock_guard g(lock);
    if (armed_.empty() || frameQueued_) return;
    frameQueued_ = true;
    // Copied under the lock and called after it: without a poster, or with one that runs its work
    // at once, endArmed() takes the same non-recursive mutex and would deadlock.
    post = post_;
  }
  if (post) {
    // The work holds a bare pointer to this instance, which must still exist when the main thread
    // runs it.
    post([this] { endArmed(); });
  } else {
    endArmed();
  }
}

void Timing::endArmed() {
  if (!enabled_) return;
  // One reading ends all the armed timers, so labels ended by the same frame share the same end
  // time.
  const std::uint64_t now = clock_();
  std::vector<std::pair<std::string, double>> lines;
  {
    std::lock_guard g(lock);
    // Cleared in the same locked step as armed_, so a label armed after this pass can queue a new
    // one, and one armed while the pass was waiting is ended by it.
    frameQueued_ = false;
    for (const auto& label : armed_) {
      auto it = starts_.find(label);
      if (it == starts_.end()) continue;
      const double ms = millisBetween(it->second, now);
      starts_.erase(it);
      if (sampled_.contains(label)) {
        samples_[label].push_back(ms);
      } else {
        lines.emplace_back(label, ms);
      }
    }
    armed_.clear();
  }
  // armed_ is ordered by label, so the lines already are.
  for (const auto& [label, ms] : lines) write(label, ms);
}

void Timing::flush(const std::vector<std::string>& labels) {
  if (!enabled_) return;
  std::vector<std::pair<std::string, std::vector<double>>> taken;
  {
    std::lock_guard g(lock);
    for (const auto& label : labels) {
      auto it = samples_.find(label);
      if (it == samples_.end()) continue;
      std::vector<double> values = std::move(it->second);
      // Erasing the entry makes a label named twice in the list give a single line.
      samples_.erase(it);
      if (!values.empty()) taken.emplace_back(label, std::move(values));
    }
  }
  for (auto& [label, values] : taken) sink_(statsLine(label, std::move(values)));
}

void Timing::beginAtProcessStart(std::string_view label) {
  if (!enabled_) return;
  const auto elapsed = secondsSinceProcessStart();
  if (!elapsed) return;
  const std::uint64_t now = clock_();
  const double back = *elapsed * 1e9;
  // With now at 5,000,000,000 and 2.5 seconds elapsed, the start is 2,500,000,000. The elapsed
  // time includes time spent suspended, which the monotonic clock leaves out, so it can exceed
  // now; the start is then 0 instead of wrapping.
  const std::uint64_t start = back >= static_cast<double>(now) ? 0 : now - static_cast<std::uint64_t>(back);
  std::lock_guard g(lock);
  starts_.insert_or_assign(std::string(label), start);
}

std::optional<std::uint64_t> Timing::startTicks(std::string_view stat) {
  // The command name (field 2) sits in parentheses and may hold anything, ")" and spaces too: the
  // fields that follow start after the last ")".
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  // The command name was field 2, so the first value after the parenthesis raises the count to 3,
  // and the loop stops at 22.
  int field = 2;
  while (!rest.empty()) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest.empty()) break;
    const auto space = rest.find_first_of(" \n");
    const std::string_view value = rest.substr(0, space);
    if (++field == 22) {
      const auto ticks = decimalInteger(value);
      if (!ticks || *ticks < 0) return std::nullopt;
      return static_cast<std::uint64_t>(*ticks);
    }
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return std::nullopt;
}

std::optional<double> Timing::secondsSinceProcessStart() {
  auto stat = files::readRegularFile("/proc/self/stat", 4096);
  if (!stat) return std::nullopt;
  const auto ticks = startTicks(*stat);
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  if (!ticks || perSecond <= 0) return std::nullopt;
  // The kernel counts the start from boot with suspended time included, so CLOCK_BOOTTIME is the
  // matching clock. At 100 ticks a second, 25,000 ticks are 250 seconds; with 252.5 seconds since
  // boot the process is 2.5 seconds old.
  const double bootSeconds = static_cast<double>(nanosOf(CLOCK_BOOTTIME)) / 1e9;
  return std::max(0.0, bootSeconds - static_cast<double>(*ticks) / static_cast<double>(perSecond));
}

std::optional<WallTime> Timing::processStart() {
  const auto elapsed = secondsSinceProcessStart();
  if (!elapsed) return std::nullopt;
  // Counted back from the present wall time, so a clock adjusted since the start shifts the result
  // too.
  return Clock::system().now() -
         std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(*elapsed));
}

}  // namespace quv
