/*
 * Covers the table of repeating prompts from the typed command to the steps of each tick. Text is
 * parsed into an interval and a prompt, added to the table under a new id, and then offered to the
 * due check, which returns runs, endings and wait notices and updates the job's next time and wait
 * state. Times are passed in explicitly, so the tests step through days without a real clock.
 * Within a test the calls build on each other: a tick depends on what earlier ticks left in the
 * table.
 */
#include "engine/goals/loop_jobs.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/goals/loop_text.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

// This is 2027-01-15 08:00:00 UTC. Expected times are written as offsets from it.
const WallTime t0 = WallTime{std::chrono::seconds{1'800'000'000}};

// The last argument tells whether the interval was given or filled in; the confirmation message
// depends on it.
LoopJobs::ParsedRun run(double every, std::string prompt, bool defaulted = false) {
  return LoopJobs::ParsedRun{every, std::move(prompt), defaulted};
}
LoopJobs::ParseFailure failure(std::string_view message) { return LoopJobs::ParseFailure{std::string(message)}; }

TEST(LoopJobsParse, IntervalsPromptsAndFailures) {
  // As a double this rounds up to 2^63, the ceiling at which overlong intervals are held.
  const double huge = double(std::numeric_limits<std::int64_t>::max());
  struct Case {
    std::string text;
    LoopJobs::Parsed expected;
  };
  // The leading form is tried first, then the trailing "every" form, then the default of 600
  // seconds with the whole trimmed text as prompt. Intervals under a minute are raised to 60, so
  // 30s gives 60 while 90s stays 90. 10^15 days would be 8.64e19 seconds, beyond the 64-bit range,
  // and is held at the ceiling. The ban on nested loops looks at the prompt left after the
  // interval is removed, with exact case.
  const Case cases[] = {
      {"5m check the deploy", run(300, "check the deploy")},
      {"  \n5m   check the deploy \t\n", run(300, "check the deploy")},
      {"check the deploy every 2 hours", run(7200, "check the deploy")},
      {"check the deploy EVERY 3 Days", run(259200, "check the deploy")},
      {"check\nevery 90 secs", run(90, "check")},
      {"check the deploy", run(600, "check the deploy", true)},
      {"5 m check", run(600, "5 m check", true)},  // the first word is "5"
      {"30s ping", run(60, "ping")},
      {"90s ping", run(90, "ping")},
      {"2h  ping", run(7200, "ping")},
      {"1d ping", run(86400, "ping")},
      {"30초 ping", run(60, "ping")},
      {"90초 ping", run(90, "ping")},
      {"5분 핑", run(300, "핑")},
      {"2시간 ping", run(7200, "ping")},
      {"1일 ping", run(86400, "ping")},
      {"5M ping", run(600, "5M ping", true)},  // the leading form is case-sensitive
      {"ping every 5 weeks", run(600, "ping every 5 weeks", true)},
      {"5m", failure(loop_text::missingPrompt)},
      {"   ", failure(loop_text::missingPrompt)},
      {"every 5m", run(600, "every 5m", true)},  // the trailing form needs white space before "every"
      {"2m /loop list", failure(loop_text::loopInLoop)},
      {"/loop 5m x", failure(loop_text::loopInLoop)},
      {"/Loop 5m x", run(600, "/Loop 5m x", true)},
      {"1000000000000000d x", run(huge, "x")},
      {"x every 1000000000000000 days", run(huge, "x")},
      // Digits that are not a 64-bit integer fall through to the next form.
      {"99999999999999999999m x", run(600, "99999999999999999999m x", true)},
      {"99999999999999999999m x every 2h", run(7200, "99999999999999999999m x")},
      // ICU's \d takes other scripts' digits; they are no integer, so the default applies.
      {"٥m x", run(600, "٥m x", true)},
      {"x every ٥ minutes", run(600, "x every ٥ minutes", true)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LoopJobs::parse(c.text), c.expected) << c.text;
  }
}

TEST(LoopJobsParse, UnitsAndIntervalTexts) {
  // The raise to 60 seconds belongs to parsing; the plain conversion returns 5 for five seconds.
  EXPECT_EQ(LoopJobs::unit(5, "sec"), 5);
  EXPECT_EQ(LoopJobs::unit(5, "seconds"), 5);
  EXPECT_EQ(LoopJobs::unit(5, "hrs"), 18000);
  EXPECT_EQ(LoopJobs::unit(2, "day"), 172800);
  EXPECT_EQ(LoopJobs::unit(5, "minutes"), 300);
  EXPECT_EQ(LoopJobs::unit(5, "fortnights"), 300);  // anything unknown counts minutes
  EXPECT_EQ(LoopJobs::unit(5, "S"), 300);           // exact comparison
  // The multiplication is held at the limit of the 64-bit range, at either end, instead of
  // wrapping around.
  EXPECT_EQ(LoopJobs::unit(std::numeric_limits<std::int64_t>::max(), "d"),
            double(std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(LoopJobs::unit(std::numeric_limits<std::int64_t>::min(), "h"),
            double(std::numeric_limits<std::int64_t>::min()));

  // Days or hours are used when they divide evenly, otherwise minutes with the remaining seconds
  // dropped. So 5400 is 90m and not 1.5h, 90000 is 25h because it is no whole day, and 90 reads 1m
  // although the job still repeats after 90 seconds.
  const std::pair<double, const char*> texts[] = {
      {600, "10m"},   {3600, "1h"},
      {90000, "25h"}, {86400, "1d"},
      {90, "1m"},     {60, "1m"},
      {7200, "2h"},   {5400, "90m"},
      {172800, "2d"}, {1e30, "153722867280912930m"},  // held at the largest whole count of seconds
  };
  for (const auto& [seconds, text] : texts) EXPECT_EQ(LoopJobs::every(seconds), text) << seconds;
}

TEST(LoopJobsLabel, FirstLineCutAndCounted) {
  const std::string seventy(70, 'a');
  // 59 letters, then "e" with a combining acute accent as the 60th character, then more.
  const std::string combining = std::string(59, 'b') + "e\u0301" + "cdef";
  // The prompt is trimmed before its lines are counted: blank lines at either end do not count,
  // those in between do, so "second", a blank line and "fourth" give +2. The cut is at 60
  // characters as a reader sees them, which keeps the accent with its e; exactly 60 get no
  // ellipsis. The ellipsis comes before the line count.
  const std::pair<std::string, std::string> cases[] = {
      {"check the deploy", "check the deploy"},
      {"  check  ", "check"},
      {"\nsecond\nthird", "second (+1 lines)"},
      {" \t \nsecond\n\nfourth\n\n", "second (+2 lines)"},
      {"first\n\nthird", "first (+2 lines)"},
      {seventy, std::string(60, 'a') + "…"},
      {std::string(60, 'a'), std::string(60, 'a')},
      {seventy + "\nmore", std::string(60, 'a') + "… (+1 lines)"},
      {combining, std::string(59, 'b') + "e\u0301…"},
      {"\n \t\n", ""},
      {"", ""},
  };
  for (const auto& [prompt, label] : cases) EXPECT_EQ(LoopJobs::label(prompt), label) << prompt;
}

TEST(LoopJobsTable, AddListAndStopMessages) {
  LoopJobs table;
  EXPECT_EQ(table.list(), "loop: none · /loop [interval] <prompt or /command> (e.g. /loop 5m check the deploy)");
  EXPECT_EQ(table.stop("1"), "loop: none running");

  // Returns the job, or nothing when it is refused, together with the message for the user.
  auto [first, message] = table.add("5m check the deploy", t0);
  ASSERT_TRUE(first);
  EXPECT_EQ(message,
            "↻ loop #1: check the deploy every 5m — runs now; /loop stop 1 ends it (it ends with the session, at "
            "the latest in 7 days)");
  // The first run is due at the moment of adding, not one interval later. The end is fixed here
  // too, 604800 seconds or 7 days on.
  EXPECT_EQ(*first,
            (LoopJobs::Job{
                .id = 1, .every = 300, .prompt = "check the deploy", .until = t0 + 604800s, .runs = 0, .next = t0}));

  auto [second, defaulted] = table.add("look at the logs", t0);
  EXPECT_EQ(defaulted,
            "↻ loop #2: look at the logs every 10m (no interval given: every 10m) — runs now; /loop stop 2 ends it "
            "(it ends with the session, at the latest in 7 days)");

  // Failures use up no id.
  auto [none, refused] = table.add("5m", t0);
  EXPECT_FALSE(none);
  EXPECT_EQ(refused, "loop: what to run is missing — /loop [interval] <prompt or /command>");
  EXPECT_EQ(table.add("2m /loop list", t0).second, "loop: a loop cannot start loops");
  auto [third, ignored] = table.add("90s ping\nand more", t0);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->id, 3);

  // The third job keeps its 90 seconds; just the listing shortens them to 1m.
  EXPECT_EQ(table.list(),
            "loops (3):\n  #1 every 5m · ran 0 · check the deploy\n  #2 every 10m · ran 0 · look at the logs\n"
            "  #3 every 1m · ran 0 · ping (+1 lines)\n  /loop stop <n> · /loop stop all");

  // The argument is trimmed and then quoted back as typed, so an empty one leaves two spaces in
  // the message. Text that is no id, or a number too large for 64 bits, is answered like an
  // unknown id and removes nothing.
  EXPECT_EQ(table.stop(""), "loop: no loop  · /loop lists them");
  EXPECT_EQ(table.stop(" #9 "), "loop: no loop #9 · /loop lists them");
  EXPECT_EQ(table.stop("three"), "loop: no loop three · /loop lists them");
  EXPECT_EQ(table.stop("+-3"), "loop: no loop +-3 · /loop lists them");
  EXPECT_EQ(table.stop("99999999999999999999"), "loop: no loop 99999999999999999999 · /loop lists them");
  EXPECT_EQ(table.jobs.size(), 3u);
  EXPECT_EQ(table.stop(" #2"), "loop: stopped #2 (look at the logs, ran 0)");
  EXPECT_EQ(table.stop("2"), "loop: no loop 2 · /loop lists them");
  EXPECT_EQ(table.stop("all"), "loop: stopped 2");
  EXPECT_TRUE(table.jobs.empty());
  // Stopping jobs does not turn the sequence back, so an id the user has already seen is not given
  // to another loop.
  EXPECT_EQ(table.seq, 3);
}

TEST(LoopJobsTable, HashPlainAndSignedIdsStopTheSameJob) {
  for (const char* argument : {"#3", "3", "+3", "\t3 "}) {
    LoopJobs table;
    for (int i = 0; i < 4; ++i) table.add("1m job " + std::to_string(i + 1), t0);
    // Ids start at 1 and indexes at 0, so this is job 3. The count is set by hand to show that the
    // stop message reports it.
    table.jobs[2].runs = 7;
    EXPECT_EQ(table.stop(argument), "loop: stopped #3 (job 3, ran 7)") << argument;
    ASSERT_EQ(table.jobs.size(), 3u);
    // Job 4 has moved up into the gap: the order of the table survives a removal, and the due
    // check relies on that order.
    EXPECT_EQ(table.jobs[2].id, 4);
  }
}

TEST(LoopJobsTable, TheEleventhLoopIsRefused) {
  LoopJobs table;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(table.add("1m job", t0).first);
  auto [job, message] = table.add("1m one more", t0);
  EXPECT_FALSE(job);
  EXPECT_EQ(message, "loop: 10 loops already — /loop stop <n> first");
  // The refused job used up no number. The limit counts the jobs present, so stopping one makes
  // room, and the new one becomes 11 rather than taking over the freed 4.
  EXPECT_EQ(table.seq, 10);
  table.stop("4");
  EXPECT_EQ(table.add("1m one more", t0).first->id, 11);
}

TEST(LoopJobsMatch, GroupsThatTookPart) {
  using Groups = std::optional<std::vector<std::string>>;
  // Groups that took no part are left out instead of being returned empty. Here groups 1 and 3 are
  // missing and "b" comes first, so a caller cannot go by group numbers when a pattern has
  // alternatives.
  EXPECT_EQ(LoopJobs::match("(a)|(b)(c)?", "xbz"), Groups(std::vector<std::string>{"b"}));
  EXPECT_EQ(LoopJobs::match("(\\w+)@(\\w+)", "mail ann@host and bob@other"),
            Groups(std::vector<std::string>{"ann", "host"}));
  EXPECT_EQ(LoopJobs::match("done", "all DONE"), std::nullopt);
  // The flag ignores case. A match without groups gives an empty list, which differs from no match
  // at all; a pattern that does not compile counts as no match.
  EXPECT_EQ(LoopJobs::match("done", "all DONE", true), Groups(std::vector<std::string>{}));
  EXPECT_EQ(LoopJobs::match("(", "("), std::nullopt);
  // A runaway pattern is stopped by the matcher's time limit and counts as no match.
  EXPECT_EQ(LoopJobs::match("(a+)+$", std::string(40, 'a') + "!"), std::nullopt);
}

// --- ticks ---

LoopJobs::Step ran(std::int64_t id, std::int64_t count, std::string prompt) {
  return LoopJobs::Run{id, count, std::move(prompt)};
}
LoopJobs::Step ended(std::int64_t id, std::string prompt) { return LoopJobs::Ended{id, std::move(prompt)}; }
LoopJobs::Step waited(std::int64_t id, WallTime since, std::string why, std::string prompt) {
  return LoopJobs::Waited{id, since, std::move(why), std::move(prompt)};
}
using Steps = std::vector<LoopJobs::Step>;

TEST(LoopJobsDue, TwoJobsDueAtOneTickRunOneAfterTheOther) {
  LoopJobs table;
  table.add("1m first", t0);
  table.add("2m second", t0);

  // A tick starts at most one job. The other one that was due is put off by 5 seconds, so it
  // neither runs at the same time nor loses its turn for a whole interval.
  EXPECT_EQ(table.due(t0, false), Steps{ran(1, 1, "first")});
  EXPECT_EQ(table.jobs[0].next, t0 + 60s);
  EXPECT_EQ(table.jobs[1].next, t0 + 5s);
  EXPECT_EQ(table.due(t0 + 4s, false), Steps{});
  EXPECT_EQ(table.due(t0 + 5s, false), Steps{ran(2, 1, "second")});
  // The interval counts from the actual start: 5 + 120 seconds, not from the time at which the job
  // was first due.
  EXPECT_EQ(table.jobs[1].next, t0 + 125s);
  EXPECT_EQ(table.due(t0 + 59s, false), Steps{});
  EXPECT_EQ(table.due(t0 + 60s, false), Steps{ran(1, 2, "first")});
  EXPECT_EQ(table.jobs[0].runs, 2);
  EXPECT_EQ(table.jobs[0].next, t0 + 120s);
  // Both due again; the first in the table goes first and the other is put off by 5 seconds.
  EXPECT_EQ(table.due(t0 + 130s, false), Steps{ran(1, 3, "first")});
  EXPECT_EQ(table.jobs[1].next, t0 + 135s);
  EXPECT_EQ(table.due(t0 + 135s, false), Steps{ran(2, 2, "second")});
}

TEST(LoopJobsDue, ABusySessionHoldsAJobBackAndSaysSoOncePerWait) {
  LoopJobs table;
  table.add("1m check", t0);
  const std::string why = "the session is busy";

  // The second argument says whether something is in the way: true stands for the general reason,
  // a string gives its own, and false or nullptr means free.
  EXPECT_EQ(table.due(t0, true), Steps{});
  EXPECT_EQ(table.jobs[0].waitSince, t0);
  EXPECT_EQ(table.jobs[0].next, t0 + 5s);
  EXPECT_EQ(table.due(t0 + 2s, true), Steps{});  // not due yet: the wait keeps its start
  EXPECT_EQ(table.due(t0 + 55s, true), Steps{});
  // A job held back is retried 5 seconds later, here 55 + 5, and its wait keeps the first start.
  EXPECT_EQ(table.jobs[0].next, t0 + 60s);
  // The notice comes once the wait has lasted a whole interval, 60 seconds here.
  EXPECT_EQ(table.due(t0 + 60s, true), Steps{waited(1, t0, why, "check")});
  EXPECT_TRUE(table.jobs[0].waitSaid);
  EXPECT_EQ(table.due(t0 + 65s, true), Steps{});
  // The wait has been reported already, so even a new reason stays silent until the job has run.
  EXPECT_EQ(table.due(t0 + 600s, "compacting"), Steps{});
  EXPECT_EQ(table.jobs[0].runs, 0);

  // Running clears both wait fields, and the next time is again one interval after the start: 605
  // + 60.
  EXPECT_EQ(table.due(t0 + 605s, nullptr), Steps{ran(1, 1, "check")});
  EXPECT_EQ(table.jobs[0].waitSince, std::nullopt);
  EXPECT_FALSE(table.jobs[0].waitSaid);
  EXPECT_EQ(table.jobs[0].next, t0 + 665s);

  // A new wait is told about again, with its own reason and start.
  EXPECT_EQ(table.due(t0 + 665s, "compacting"), Steps{});
  // 59 seconds of waiting are not enough yet. The retry falls at 729, after 64 seconds, so a
  // notice can come a few seconds later than the interval.
  EXPECT_EQ(table.due(t0 + 724s, "compacting"), Steps{});
  EXPECT_EQ(table.due(t0 + 729s, "compacting"), Steps{waited(1, t0 + 665s, "compacting", "check")});
}

TEST(LoopJobsDue, EndedAndWaitedStepsOfEarlierJobsComeBeforeTheRun) {
  LoopJobs table;
  // Added exactly 7 days ago, so its end is this very tick.
  table.add("1m old", t0 - 604800s);
  table.add("1m held", t0 - 60s);
  table.add("1m fresh", t0);
  // Set by hand because no earlier tick has seen this job wait. It makes the wait exactly one
  // interval long.
  table.jobs[1].waitSince = t0 - 60s;
  // Busy: the old one ends, the held one has waited a whole interval, the fresh one only starts waiting.
  EXPECT_EQ(table.due(t0, "busy"), (Steps{ended(1, "old"), waited(2, t0 - 60s, "busy", "held")}));
  ASSERT_EQ(table.jobs.size(), 2u);
  // With the ended job gone, index 1 is the fresh one. Its wait has just begun, so it gives no
  // step.
  EXPECT_EQ(table.jobs[1].waitSince, t0);
}

TEST(LoopJobsDue, SevenDaysEndAJobEvenWhileBusy) {
  LoopJobs table;
  table.add("1m check", t0);
  EXPECT_EQ(table.due(t0, false), Steps{ran(1, 1, "check")});
  EXPECT_EQ(table.due(t0 + 604799s, true), Steps{});
  // The tick a second before set the retry to t0 + 604804s, yet the job ends here. The end is
  // therefore checked before both the due time and the busy state.
  EXPECT_EQ(table.due(t0 + 604800s, true), Steps{ended(1, "check")});
  EXPECT_TRUE(table.jobs.empty());
  EXPECT_EQ(table.due(t0 + 604900s, false), Steps{});
}

TEST(LoopJobsDue, AJobWhoseNextRunLiesBeyondItsEndEndsOnTime) {
  LoopJobs table;
  table.add("5d weekly-ish", t0);
  EXPECT_EQ(table.due(t0, false), Steps{ran(1, 1, "weekly-ish")});
  EXPECT_EQ(table.due(t0 + 5 * 86400s, false), Steps{ran(1, 2, "weekly-ish")});
  // The next run may lie past the end at 7 days; the job then ends without it.
  EXPECT_EQ(table.jobs[0].next, t0 + 10 * 86400s);
  EXPECT_EQ(table.due(t0 + 604800s, false), Steps{ended(1, "weekly-ish")});
}

TEST(LoopJobsDue, AnEndlessIntervalRunsOnceAndEndsAtItsEnd) {
  LoopJobs table;
  auto [job, message] = table.add("1000000000000000d x", t0);
  ASSERT_TRUE(job);
  EXPECT_EQ(message,
            "↻ loop #1: x every 153722867280912930m — runs now; /loop stop 1 ends it (it ends with the session, at "
            "the latest in 7 days)");
  EXPECT_EQ(table.due(t0, false), Steps{ran(1, 1, "x")});
  // Now plus the interval does not fit the clock's type, so the next run is held at its maximum
  // and stays out of reach until the end date removes the job.
  EXPECT_EQ(table.jobs[0].next, WallTime::max());
  EXPECT_EQ(table.due(t0 + 86400s, false), Steps{});
  EXPECT_EQ(table.due(t0 + 604800s, false), Steps{ended(1, "x")});

  // Near the end of the clock's range neither the end date, the retry nor the wait check wraps around.
  LoopJobs late;
  late.add("1m x", WallTime::max() - 10s);
  EXPECT_EQ(late.jobs[0].until, WallTime::max());
  EXPECT_EQ(late.due(WallTime::max() - 10s, "busy"), Steps{});
  // The retry after 5 seconds still fits; the run below would be due at 55 seconds past the
  // maximum and is held there.
  EXPECT_EQ(late.jobs[0].next, WallTime::max() - 5s);
  EXPECT_EQ(late.due(WallTime::max() - 5s, false), Steps{ran(1, 1, "x")});
  EXPECT_EQ(late.jobs[0].next, WallTime::max());
}

TEST(LoopJobsText, WaitedInTheGivenTimeZone) {
  // 2027-01-15 08:00:00 UTC is 17:00 in Seoul.
  const WallTime since = WallTime{std::chrono::sys_days{std::chrono::year{2027} / 1 / 15}} + 8h + 3min + 59s;
  EXPECT_EQ(loop_text::waited(4, since, "the session is busy", "\ncheck the deploy\nthen report", "UTC"),
            "↻ loop #4 has waited since 08:03: the session is busy — it runs when that ends (check the deploy (+1 "
            "lines))");
  EXPECT_EQ(loop_text::waited(4, since, "compacting", "x", "Asia/Seoul"),
            "↻ loop #4 has waited since 17:03: compacting — it runs when that ends (x)");
  // 16 hours later it is already the next day, but the notice shows the time of day alone.
  EXPECT_EQ(loop_text::waited(1, since + 16h, "busy", "x", "Asia/Seoul"),
            "↻ loop #1 has waited since 09:03: busy — it runs when that ends (x)");
}

TEST(LoopJobsText, TheLinesOfAPassUseTheLabel) {
  const std::string prompt = "\ncheck the deploy\nthen report";
  // The prompt starts with a blank line and has two lines of text, so these lines show that the
  // prompt goes through the same label as in the list.
  EXPECT_EQ(loop_text::running(2, 3, prompt), "↻ loop #2 (run 3): check the deploy (+1 lines)");
  EXPECT_EQ(loop_text::ended(2, prompt), "↻ loop #2 ended after 7 days (check the deploy (+1 lines))");
  EXPECT_EQ(loop_text::notFromLoop("/login now"), "loop: /login now cannot run from a loop");
  EXPECT_EQ(loop_text::notSent(loop_text::cannotTake), "loop: not sent — the session cannot take a message now");
}

}  // namespace
}  // namespace quv
