// Waiting for a condition instead of sleeping: the poll that re-runs a shell command until its output
// matches a pattern (or the deadline passes), its cancellable pause, and the compact duration texts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/base/clock.h"
#include "engine/base/regex.h"
#include "engine/foundation/tool.h"

namespace quv::bash_wait {

inline constexpr std::int64_t defaultInterval = 10;
inline constexpr std::int64_t minInterval = 1;
inline constexpr std::int64_t maxInterval = 300;

// The seconds between runs for an "interval_s" value: nothing or 0 and less give 10, others 1…300.
double gap(std::optional<std::int64_t> interval);
// Seconds as "250ms", "1.5s", "2m0s", "1h2m5.25s"; 0 and less give "0s".
std::string goDuration(double seconds);

// One run of the polled command, given the seconds it may take.
using OneRun = std::function<ToolOutput(double timeout)>;

// Sleeps `seconds` on the clock; false when `stop` was requested first (or during the sleep).
bool pause(double seconds, Clock& clock, std::stop_token stop);

// Runs `oneRun` until its output matches `pattern`, with `gap` seconds between runs, all within `timeout`
// seconds; says how it ended. Cancellation through `stop` ends the poll at once.
ToolOutput runUntil(const Regex& pattern, double gap, double timeout, const OneRun& oneRun, Clock& clock,
                    std::stop_token stop);

}  // namespace quv::bash_wait
