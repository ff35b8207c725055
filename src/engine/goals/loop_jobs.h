// LoopJobs: one session's table of loop jobs ("/loop 5m check the deploy"), each re-sending a prompt or
// slash command on an interval for at most seven days. A plain value without locks or clock: every
// operation is given the current time, and the caller sends the prompts, shows the texts and runs the timer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/clock.h"

namespace quv {

namespace loop_restart {
struct Saved;
}

struct LoopJobs {
  struct Job {
    std::int64_t id = 0;
    double every = 0;  // seconds, at least minEvery
    std::string prompt;
    WallTime until;  // when it was added plus `life`
    std::int64_t runs = 0;
    WallTime next;                      // when it is next due
    std::optional<WallTime> waitSince;  // since when a due run has been held back by a busy session
    bool waitSaid = false;              // whether the user has heard about the current wait
    friend bool operator==(const Job&, const Job&) = default;
  };

  // What a tick asks the caller to do.
  struct Run {
    std::int64_t id = 0;
    std::int64_t run = 0;  // the new run count
    std::string prompt;
    friend bool operator==(const Run&, const Run&) = default;
  };
  struct Ended {
    std::int64_t id = 0;
    std::string prompt;
    friend bool operator==(const Ended&, const Ended&) = default;
  };
  struct Waited {
    std::int64_t id = 0;
    WallTime since;
    std::string why;
    std::string prompt;
    friend bool operator==(const Waited&, const Waited&) = default;
  };
  using Step = std::variant<Run, Ended, Waited>;

  // The text after "/loop", read.
  struct ParsedRun {
    double every = 0;  // seconds
    std::string prompt;
    bool defaulted = false;  // no interval was given
    friend bool operator==(const ParsedRun&, const ParsedRun&) = default;
  };
  struct ParseFailure {
    std::string message;
    friend bool operator==(const ParseFailure&, const ParseFailure&) = default;
  };
  using Parsed = std::variant<ParsedRun, ParseFailure>;

  static constexpr double defaultEvery = 600;
  static constexpr double minEvery = 60;
  static constexpr double life = 604800;
  static constexpr std::size_t maxJobs = 10;
  static constexpr double retry = 5;
  static constexpr std::size_t labelMax = 60;

  std::vector<Job> jobs;  // in the order they were added
  std::int64_t seq = 0;   // the last id given out

  // A new job from the text after "/loop" (none when refused) and the message to show.
  std::pair<std::optional<Job>, std::string> add(std::string_view text, WallTime now);
  std::string list() const;
  std::string stop(std::string_view argument);
  // The steps of one tick, in order. `why` is the reason the session cannot take a prompt now, if any.
  std::vector<Step> due(WallTime now, const std::optional<std::string>& why);
  // So that a literal reason is not taken for the busy flag below; a null pointer is no reason.
  std::vector<Step> due(WallTime now, const char* why) {
    return due(now, why ? std::optional<std::string>(why) : std::nullopt);
  }
  std::vector<Step> due(WallTime now, bool busy);
  // Puts jobs saved before an app restart back; gives how many were restored.
  std::size_t restore(const std::vector<loop_restart::Saved>& saved, WallTime now);

  static Parsed parse(std::string_view text);
  // Seconds of `count` units ("5", "m"); beyond the 64-bit range it stays at the largest count of seconds.
  static double unit(std::int64_t count, std::string_view unit);
  // The interval as short text: "10m", "1h", "25h", "1d".
  static std::string every(double seconds);
  // The first non-blank line of a prompt, cut to `labelMax` characters, with the count of lines after it.
  static std::string label(std::string_view prompt);
  // The texts of the capture groups of the pattern's first match that took part in it, in order; nothing
  // when the pattern does not compile, does not match or runs past the matcher's time limit.
  static std::optional<std::vector<std::string>> match(std::string_view pattern, std::string_view text,
                                                       bool caseInsensitive = false);

  friend bool operator==(const LoopJobs&, const LoopJobs&) = default;
};

}  // namespace quv
