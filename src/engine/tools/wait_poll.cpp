/*
 * Re-runs a command until its output matches a pattern or the time budget is spent, and words the
 * outcome. `runUntil` measures everything from one start on the clock it is given, and hands each
 * run only the time that is left. After a run it looks at cancellation first, then errors, then
 * the match, and only then pauses. Running out of time is an ordinary answer that carries the
 * latest output, not an error.
 */
#include "engine/tools/wait_poll.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/tools/bash_messages.h"
#include "engine/tools/bash_tool.h"

namespace quv::bash_wait {

namespace {

double secondsSince(MonoTime start, const Clock& clock) {
  return std::chrono::duration<double>(clock.monotonic() - start).count();
}

ToolOutput noMatch(std::string last, std::int64_t runs, double timeout) {
  std::string text = BashTool::trimNewlines(last.empty() ? std::string(bash_messages::noOutput) : std::move(last));
  text += "\n(until: no match after " + std::to_string(runs) + " run(s), timed out after " + goDuration(timeout) + ")";
  return ToolOutput{std::move(text), false, {}};
}

ToolOutput cancelled() { return ToolOutput::error(std::string(bash_messages::cancelled)); }

}  // namespace

double gap(std::optional<std::int64_t> interval) {
  // Zero and negative values take the default of 10; they are not clamped up to 1.
  if (!interval || *interval <= 0) return static_cast<double>(defaultInterval);
  return static_cast<double>(std::clamp(*interval, minInterval, maxInterval));
}

std::string goDuration(double seconds) {
  // Written as a negation so that NaN also ends here.
  if (!(seconds > 0)) return "0s";
  if (seconds < 1) return std::to_string(static_cast<std::int64_t>(std::round(seconds * 1000))) + "ms";
  // Beyond a century the text stops growing sensibly; nothing here waits that long.
  const double capped = std::min(seconds, 3.15e9);
  // Rounding to whole milliseconds before splitting lets the carry reach the minutes: 59.9996
  // becomes 60000 ms and prints "1m0s", not "60s".
  const auto ms = static_cast<std::int64_t>(std::round(capped * 1000));
  const std::int64_t hours = ms / 3'600'000;
  const std::int64_t minutes = ms / 60'000 % 60;
  const std::int64_t wholeSeconds = ms / 1000 % 60;
  const std::int64_t rest = ms % 1000;
  std::string secondsPart = std::to_string(wholeSeconds);
  if (rest != 0) {
    std::string digits = std::to_string(rest);
    // The padding keeps the place value: 1.05 s leaves 50 ms, padded to "050" and trimmed to
    // "1.05s". As `rest` is not 0, the trimming meets a non-zero digit.
    digits.insert(0, 3 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    secondsPart += "." + digits;
  }
  if (hours > 0) return std::to_string(hours) + "h" + std::to_string(minutes) + "m" + secondsPart + "s";
  if (minutes > 0) return std::to_string(minutes) + "m" + secondsPart + "s";
  return secondsPart + "s";
}

bool pause(double seconds, Clock& clock, std::stop_token stop) {
  const bool slept = clock.sleepFor(durationFromSeconds(seconds), stop);
  // The stop may be requested just as the sleep runs out, so a completed sleep alone does not
  // count.
  return slept && !stop.stop_requested();
}

ToolOutput runUntil(const Regex& pattern, double gap, double timeout, const OneRun& oneRun, Clock& clock,
                    std::stop_token stop) {
  const MonoTime start = clock.monotonic();
  auto remaining = [&] { return timeout - secondsSince(start, clock); };
  std::string last;
  std::int64_t runs = 0;
  if (!(remaining() > 0)) return noMatch(std::move(last), runs, timeout);
  ++runs;
  ToolOutput output = oneRun(remaining());
  while (true) {
    if (stop.stop_requested()) return cancelled();
    // A run that fails with no time left is reported as the timeout, showing the output of the run
    // before it. A failure with time left ends the poll at once and is returned as it is.
    if (output.isError) {
      if (!(remaining() > 0)) return noMatch(std::move(last), runs, timeout);
      return output;
    }
    auto found = pattern.matchesAnywhere(output.content, RegexLimits{std::chrono::milliseconds(2000), stop});
    if (!found) {
      if (found.error().kind == RegexError::Kind::cancelled) return cancelled();
      return ToolOutput::error(bash_messages::invalidUntil(found.error().describe()));
    }
    if (*found) {
      const double elapsed = secondsSince(start, clock);
      // Under a second the time keeps its milliseconds, above it whole seconds: 0.2504 shows
      // "250ms", 12.4 shows "12s".
      const double shown = elapsed < 1 ? std::round(elapsed * 1000) / 1000 : std::round(elapsed);
      std::string text = BashTool::trimNewlines(std::move(output.content));
      text += "\n(until matched after " + std::to_string(runs) + " run(s), " + goDuration(shown) + ")";
      return ToolOutput{std::move(text), false, {}};
    }
    // The pause never passes the deadline: with a gap of 10 and 4 seconds left it sleeps 4, and
    // the check after it ends the poll without another run.
    const double wait = std::min(gap, remaining());
    if (!(wait > 0)) return noMatch(std::move(output.content), runs, timeout);
    if (!pause(wait, clock, stop)) return cancelled();
    // Kept for the case where the next run fails at the deadline and has no output worth showing.
    last = std::move(output.content);
    if (!(remaining() > 0)) return noMatch(std::move(last), runs, timeout);
    ++runs;
    output = oneRun(remaining());
  }
}

}  // namespace quv::bash_wait
