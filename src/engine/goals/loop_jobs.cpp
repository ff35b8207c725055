/*
 * Keeps recurring prompts and decides, each time it is polled, which of them runs, waits or ends.
 * `add` turns free text into a job by way of `parse`, while `restore` brings saved ones back; both
 * number jobs from the same growing counter, so a stopped job's id is not handed out again. `due`
 * is given the time by its caller, updates the jobs in place and reports what happened as steps,
 * with at most one run per call. Intervals are seconds held in a double, and arithmetic on them
 * saturates instead of overflowing.
 */
#include "engine/goals/loop_jobs.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <type_traits>

#include "engine/base/regex.h"
#include "engine/base/saturating.h"
#include "engine/base/text.h"
#include "engine/goals/loop_restart.h"
#include "engine/goals/loop_text.h"
#include "engine/json/json_value.h"

namespace quv {

namespace {

using text::TrimSet;

// Case-sensitive and limited to these short units: "5min check" does not match, so unless an
// interval ends the text, all of it becomes the prompt at the default interval.
constexpr std::string_view kLeadingInterval = "^(\\d+)\\s*(s|m|h|d|초|분|시간|일)$";
// Needs white space before "every", so a text that is nothing but "every 5m" is taken as a prompt,
// not as an interval.
constexpr std::string_view kTrailingInterval =
    "\\s+every\\s+(\\d+)\\s*(s|sec|secs|seconds?|m|min|mins|minutes?|h|hr|hrs|hours?|d|days?)$";
constexpr std::string_view kTrailingParts = "every\\s+(\\d+)\\s*([a-z]+)$";

std::string_view spacesTrimmed(std::string_view s) { return text::trim(s, TrimSet::spaceSeparators); }
std::string_view blanksTrimmed(std::string_view s) { return text::trim(s, TrimSet::whitespacesAndNewlines); }

// A signed 64-bit decimal of ASCII digits only, with an optional sign; "٥" or one digit too many gives nothing.
std::optional<std::int64_t> integer(std::string_view s) {
  // std::from_chars accepts a minus but no plus, so the plus is removed by hand; the second check
  // keeps "+-5" from passing as -5.
  if (s.starts_with('+')) {
    s.remove_prefix(1);
    if (s.starts_with('-')) return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Requires the whole text to be used up, so "5x" is refused; an empty text already fails in
  // from_chars.
  if (error != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// `text` must be the same text the match was made on, since the groups are offsets into it. A
// group that took no part gives an empty view.
std::string_view group(std::string_view text, const RegexMatch& m, std::size_t index) {
  if (index >= m.groups.size() || !m.groups[index]) return {};
  return text.substr(m.groups[index]->first, m.groups[index]->second - m.groups[index]->first);
}

// A pattern that does not compile and a search that fails both look like no match to the caller.
std::optional<RegexMatch> firstMatch(std::string_view pattern, std::string_view text, bool caseInsensitive) {
  auto regex = Regex::compile(pattern, RegexOptions{.caseInsensitive = caseInsensitive});
  if (!regex) return std::nullopt;
  auto found = (*regex)->search(text);
  if (!found || !*found) return std::nullopt;
  return std::move(**found);
}

// "5m" as the first word: the interval and the rest of the text.
std::optional<LoopJobs::ParsedRun> leadingInterval(std::string_view text) {
  // With no space the whole text is the word and the rest is empty, so "5m" alone is refused by
  // parse for its missing prompt instead of becoming a prompt itself.
  const std::size_t space = text.find(' ');
  const std::string_view word = text.substr(0, space);
  auto m = firstMatch(kLeadingInterval, word, false);
  // In full: "$" alone would also take "5m" before a final line break.
  if (!m || m->begin != 0 || m->end != word.size()) return std::nullopt;
  auto count = integer(group(word, *m, 1));
  if (!count) return std::nullopt;
  const std::string_view rest = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
  return LoopJobs::ParsedRun{LoopJobs::unit(*count, group(word, *m, 2)), std::string(spacesTrimmed(rest)), false};
}

// "… every 2 hours" at the end: the interval and the text before it.
std::optional<LoopJobs::ParsedRun> trailingInterval(std::string_view text) {
  auto found = firstMatch(kTrailingInterval, text, true);
  if (!found) return std::nullopt;
  // For "check mail every 2 hours" the tail is "every 2 hours", which gives 2 and "hours", so 7200
  // seconds, and "check mail" is left as the prompt.
  const std::string_view tail = spacesTrimmed(text.substr(found->begin, found->end - found->begin));
  auto parts = firstMatch(kTrailingParts, tail, true);
  if (!parts) return std::nullopt;
  auto count = integer(group(tail, *parts, 1));
  if (!count) return std::nullopt;
  const std::string unitText = text::lowercased(group(tail, *parts, 2));
  return LoopJobs::ParsedRun{LoopJobs::unit(*count, unitText), std::string(spacesTrimmed(text.substr(0, found->begin))),
                             false};
}

// `time` plus `seconds`, held at the clock's limits instead of wrapping around.
WallTime addSeconds(WallTime time, double seconds) {
  // The factor 1e9 below is right only while the clock ticks in nanoseconds; another tick length
  // stops the build here.
  static_assert(std::is_same_v<WallTime::duration, std::chrono::nanoseconds>);
  const std::int64_t step = json::saturatingInt(seconds * 1e9);
  const std::int64_t from = time.time_since_epoch().count();
  std::int64_t sum = 0;
  if (__builtin_add_overflow(from, step, &sum)) return step > 0 ? WallTime::max() : WallTime::min();
  return WallTime{WallTime::duration{sum}};
}

}  // namespace

std::pair<std::optional<LoopJobs::Job>, std::string> LoopJobs::add(std::string_view text, WallTime now) {
  if (jobs.size() >= maxJobs) return {std::nullopt, loop_text::tooMany(maxJobs)};
  Parsed parsed = parse(text);
  if (auto* failure = std::get_if<ParseFailure>(&parsed)) return {std::nullopt, loop_text::refused(failure->message)};
  auto& run = std::get<ParsedRun>(parsed);
  // The id is drawn only after the limit and the parse have passed, so refused text uses up no
  // number. `next` is the present time, so the first run is due at once, not after one interval.
  Job job{.id = ++seq,
          .every = run.every,
          .prompt = std::move(run.prompt),
          .until = addSeconds(now, life),
          .runs = 0,
          .next = now};
  jobs.push_back(job);
  std::string message = loop_text::added(job, run.defaulted);
  return {std::move(job), std::move(message)};
}

std::string LoopJobs::list() const { return loop_text::listing(jobs); }

std::string LoopJobs::stop(std::string_view argument) {
  if (jobs.empty()) return loop_text::noneRunning();
  argument = spacesTrimmed(argument);
  if (argument == "all") {
    const std::size_t count = jobs.size();
    jobs.clear();
    return loop_text::stoppedAll(count);
  }
  // Both "3" and "#3" name job 3. Anything else, an empty argument included, falls through to the
  // refusal, which is given the argument with its '#'.
  std::string_view number = argument;
  if (!number.empty() && number.front() == '#') number.remove_prefix(1);
  if (auto id = integer(number)) {
    auto it = std::find_if(jobs.begin(), jobs.end(), [&](const Job& j) { return j.id == *id; });
    if (it != jobs.end()) {
      // Moved out before the erase, because the message still needs the job.
      Job job = std::move(*it);
      jobs.erase(it);
      return loop_text::stopped(job);
    }
  }
  return loop_text::noSuchLoop(argument);
}

// `why` is the reason nothing can run now; nullopt means a run is possible. Jobs are visited in
// list order, and the call returns at the first one that runs.
std::vector<LoopJobs::Step> LoopJobs::due(WallTime now, const std::optional<std::string>& why) {
  std::vector<Step> steps;
  // Iterates over a copy because ended jobs are erased from `jobs` on the way; changes go through
  // `live`, which looks the job up by id afresh.
  const std::vector<Job> atStart = jobs;
  auto live = [&](std::int64_t id) {
    return std::find_if(jobs.begin(), jobs.end(), [&](const Job& j) { return j.id == id; });
  };
  for (const Job& job : atStart) {
    auto it = live(job.id);
    if (it == jobs.end()) continue;
    // A job past its end goes even when it is not due: one whose interval reaches beyond its end would
    // otherwise outlive its seven days (and one with an endless interval would never go).
    if (job.until <= now) {
      std::erase_if(jobs, [&](const Job& j) { return j.id == job.id; });
      steps.push_back(Ended{job.id, job.prompt});
      continue;
    }
    if (job.next > now) continue;
    if (why) {
      // A blocked job is tried again after `retry`, not after its full interval, and `waitSince`
      // keeps the moment it was first held up.
      it->next = addSeconds(now, retry);
      if (!it->waitSince) it->waitSince = now;
      // Reported once per wait, after a full interval: a ten-minute job first blocked at 12:00 is
      // reported by the first retry at or after 12:10. Its next run clears both marks.
      if (!it->waitSaid && now >= addSeconds(*it->waitSince, it->every)) {
        it->waitSaid = true;
        steps.push_back(Waited{job.id, *it->waitSince, *why, job.prompt});
      }
      continue;
    }
    it->waitSince.reset();
    it->waitSaid = false;
    if (it->runs < std::numeric_limits<std::int64_t>::max()) ++it->runs;
    // Counted from the actual run, so missed intervals are not made up: a five-minute job due at
    // 12:00 but run at 12:07 is next due at 12:12.
    it->next = addSeconds(now, it->every);
    steps.push_back(Run{job.id, it->runs, job.prompt});
    // Other jobs that are due as well are put off by `retry`, so they do not all follow on the
    // very next poll.
    for (Job& other : jobs) {
      if (other.id != job.id && other.next <= now) other.next = addSeconds(now, retry);
    }
    return steps;
  }
  return steps;
}

std::vector<LoopJobs::Step> LoopJobs::due(WallTime now, bool busy) {
  return due(now, busy ? std::optional<std::string>("the session is busy") : std::nullopt);
}

std::size_t LoopJobs::restore(const std::vector<loop_restart::Saved>& saved, WallTime now) {
  std::size_t restored = 0;
  for (const loop_restart::Saved& entry : saved) {
    // The negated comparison also turns away an interval that is NaN. Entries that are expired,
    // too frequent, without a prompt or beyond the limit are skipped, not repaired.
    if (!(now < entry.until) || !(entry.every >= minEvery) || entry.prompt.empty() || jobs.size() >= maxJobs) continue;
    // Gets a new id but keeps its end, run count and next time, so a job that fell due in the
    // meantime is due at the first poll.
    jobs.push_back(Job{.id = ++seq,
                       .every = entry.every,
                       .prompt = entry.prompt,
                       .until = entry.until,
                       .runs = entry.runs,
                       .next = entry.next});
    ++restored;
  }
  return restored;
}

LoopJobs::Parsed LoopJobs::parse(std::string_view text) {
  text = blanksTrimmed(text);
  // The leading form wins: "5m check every 2h" runs every five minutes with the prompt "check
  // every 2h".
  std::optional<ParsedRun> run = leadingInterval(text);
  if (!run) run = trailingInterval(text);
  if (!run) run = ParsedRun{defaultEvery, std::string(text), true};
  if (run->prompt.empty()) return ParseFailure{std::string(loop_text::missingPrompt)};
  if (run->prompt.starts_with("/loop")) return ParseFailure{std::string(loop_text::loopInLoop)};
  // Too short an interval is raised to the minimum here, whereas restore drops such an entry.
  run->every = std::max(run->every, minEvery);
  return *run;
}

// Units not listed count as minutes, which is how "m", "min" and "분" get their factor of 60. Names
// are compared exactly, so callers pass lower case.
double LoopJobs::unit(std::int64_t count, std::string_view unit) {
  static constexpr std::string_view seconds[] = {"s", "sec", "secs", "second", "seconds", "초"};
  static constexpr std::string_view hours[] = {"h", "hr", "hrs", "hour", "hours", "시간"};
  static constexpr std::string_view days[] = {"d", "day", "days", "일"};
  auto in = [&](const auto& names) { return std::find(std::begin(names), std::end(names), unit) != std::end(names); };
  const std::int64_t factor = in(seconds) ? 1 : in(hours) ? 3600 : in(days) ? 86400 : 60;
  return double(saturatingMul(count, factor));
}

// Uses the largest unit that divides evenly: 172800 gives "2d", 7200 gives "2h", and 5400 gives
// "90m".
std::string LoopJobs::every(double seconds) {
  const std::int64_t n = json::saturatingInt(seconds);
  if (n % 86400 == 0) return std::to_string(n / 86400) + "d";
  if (n % 3600 != 0) return std::to_string(n / 60) + "m";
  return std::to_string(n / 3600) + "h";
}

// Shows the first non-blank line and counts the lines after it, blank ones included: "fix\n\ntest"
// becomes "fix (+2 lines)".
std::string LoopJobs::label(std::string_view prompt) {
  std::string_view rest = blanksTrimmed(prompt);
  std::string_view line;
  bool found = false;
  std::size_t following = 0;
  while (true) {
    const std::size_t end = rest.find('\n');
    const std::string_view piece = rest.substr(0, end);
    if (found) {
      ++following;
    } else if (!spacesTrimmed(piece).empty()) {
      line = spacesTrimmed(piece);
      found = true;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (!found) return "";
  std::string out(line);
  // Measured and cut in graphemes, so a combined character is never split in the middle.
  if (text::graphemeCount(line) > labelMax) out = std::string(text::graphemePrefix(line, labelMax)) + "…";
  if (following > 0) out += " (+" + std::to_string(following) + " lines)";
  return out;
}

// Returns the capture groups without the full match; a match without groups gives an empty list,
// not nullopt. Groups that took no part are left out, so `(a)?(b)` on "b" yields just "b" at index
// 0.
std::optional<std::vector<std::string>> LoopJobs::match(std::string_view pattern, std::string_view text,
                                                        bool caseInsensitive) {
  auto m = firstMatch(pattern, text, caseInsensitive);
  if (!m) return std::nullopt;
  std::vector<std::string> groups;
  for (std::size_t i = 1; i < m->groups.size(); ++i) {
    if (m->groups[i]) groups.emplace_back(group(text, *m, i));
  }
  return groups;
}

}  // namespace quv
