/*
 * Builds the user-visible loop messages from plain values, without state or side effects. Prompts
 * pass through `LoopJobs::label` and intervals through `LoopJobs::every`, so a long or multi-line
 * prompt takes the same short form in each message. Reasons and arguments are inserted as the
 * caller gives them.
 */
#include "engine/goals/loop_text.h"

#include <fmt/format.h>

#include "engine/base/date_format.h"

namespace quv::loop_text {

namespace {

// "HH:mm" as ICU's date formatter writes it for the POSIX locale in that zone.
std::string clockTime(WallTime t, std::string_view timeZone) {
  // When the formatter gives no result, the message still goes out, with "--:--" in place of the
  // time.
  return text::formatDate(t, u"HH:mm", "en_US_POSIX", timeZone).value_or("--:--");
}

}  // namespace

std::string waited(std::int64_t id, WallTime since, std::string_view why, std::string_view prompt,
                   std::string_view timeZone) {
  return fmt::format("↻ loop #{} has waited since {}: {} — it runs when that ends ({})", id, clockTime(since, timeZone),
                     why, LoopJobs::label(prompt));
}

std::string running(std::int64_t id, std::int64_t run, std::string_view prompt) {
  return fmt::format("↻ loop #{} (run {}): {}", id, run, LoopJobs::label(prompt));
}

// The "7 days" is fixed text that matches `LoopJobs::life` (604800 / 86400 = 7); a change to one
// needs the other.
std::string ended(std::int64_t id, std::string_view prompt) {
  return fmt::format("↻ loop #{} ended after 7 days ({})", id, LoopJobs::label(prompt));
}

std::string notSent(std::string_view reason) { return fmt::format("loop: not sent — {}", reason); }

std::string notFromLoop(std::string_view prompt) {
  return fmt::format("loop: {} cannot run from a loop", LoopJobs::label(prompt));
}

// The "10m" and "7 days" are fixed text too, tied to `LoopJobs::defaultEvery` (600 seconds) and
// `LoopJobs::life`.
std::string added(const LoopJobs::Job& job, bool defaulted) {
  return fmt::format(
      "↻ loop #{}: {} every {}{} — runs now; /loop stop {} ends it (it ends with the session, at the "
      "latest in 7 days)",
      job.id, LoopJobs::label(job.prompt), LoopJobs::every(job.every),
      defaulted ? " (no interval given: every 10m)" : "", job.id);
}

std::string refused(std::string_view failure) { return fmt::format("loop: {}", failure); }

std::string tooMany(std::size_t limit) { return fmt::format("loop: {} loops already — /loop stop <n> first", limit); }

// Jobs appear in the order of the vector. A job with id 2, interval 600 and 3 runs gives "  #2
// every 10m · ran 3 · " and then its label.
std::string listing(const std::vector<LoopJobs::Job>& jobs) {
  if (jobs.empty()) return "loop: none · /loop [interval] <prompt or /command> (e.g. /loop 5m check the deploy)";
  std::string out = fmt::format("loops ({}):", jobs.size());
  for (const LoopJobs::Job& job : jobs) {
    out += fmt::format("\n  #{} every {} · ran {} · {}", job.id, LoopJobs::every(job.every), job.runs,
                       LoopJobs::label(job.prompt));
  }
  // Each line brings its own leading line feed, so the text ends without one.
  out += "\n  /loop stop <n> · /loop stop all";
  return out;
}

std::string noneRunning() { return "loop: none running"; }

std::string stoppedAll(std::size_t count) { return fmt::format("loop: stopped {}", count); }

// Reads the job by reference, so the text must be built before the job is erased, or from a copy.
std::string stopped(const LoopJobs::Job& job) {
  return fmt::format("loop: stopped #{} ({}, ran {})", job.id, LoopJobs::label(job.prompt), job.runs);
}

std::string noSuchLoop(std::string_view argument) {
  return fmt::format("loop: no loop {} · /loop lists them", argument);
}

}  // namespace quv::loop_text
