/*
 * Follows loops over a restart: the jobs of a session are written to one JSON file under the home
 * folder, taken back once, and put into a new table that goes on ticking. Taking removes the file,
 * so the same loops are not resumed twice. The tests distinguish nothing to take, an empty list
 * and an error, and they cover damaged content, odd session ids, links, and a writer killed part
 * way. Each works in a temporary home of its own.
 */
#include "engine/goals/loop_restart.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>

#include "engine/base/isotime.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using loop_restart::Saved;
using test::modeOf;

// Has milliseconds because that is the precision the file keeps; a time with finer digits would
// not come back equal.
const WallTime t0 = *isotime::parse("2027-03-04T05:06:07.089Z");

// The end is 7 days and the next run 10 minutes after the base time, which gives the 2027-03-11
// and 05:16:07.089 in the expected files.
LoopJobs::Job job(std::int64_t id, double every, std::string prompt, std::int64_t runs = 0) {
  return LoopJobs::Job{
      .id = id, .every = every, .prompt = std::move(prompt), .until = t0 + 604800s, .runs = runs, .next = t0 + 600s};
}

fs::path loopFolder(const test::TempDir& home) { return home.path() / ".quv" / "loop"; }

// What `take` gives when it does not fail (the test fails when it does).
std::optional<std::vector<Saved>> taken(const fs::path& home, std::string_view session) {
  // Having no file is a regular result without a value; an error is something else and fails the
  // test that called.
  auto result = loop_restart::take(home, session);
  EXPECT_TRUE(result) << result.error().describe();
  return result ? *result : std::nullopt;
}

TEST(LoopRestart, WritesOneCompactArrayAndTakesItBackOnce) {
  test::TempDir home;
  LoopJobs::Job waiting = job(7, 600, "check the deploy\n\"quoted\" /path", 2);
  waiting.waitSince = t0;  // neither the id nor the wait is stored
  waiting.waitSaid = true;
  // With no mask the modes checked below come from the code itself and not from the user's
  // settings. The mask belongs to the whole process, so it is put back right after the write.
  const mode_t old = ::umask(0);
  auto written = loop_restart::write({waiting, job(8, 90.0000000005, "ping")}, home.path(), "s1");
  ::umask(old);
  ASSERT_TRUE(written) << written.error().describe();

  const fs::path file = loopFolder(home) / "restart-s1.json";
  EXPECT_EQ(loop_restart::file(home.path(), "s1"), file);
  // The interval is stored in whole nanoseconds: 600 seconds become 600000000000, and
  // 90.0000000005 seconds come out as 90000000001, which reads back as 90.000000001. The keys
  // stand in alphabetical order and the slash is not escaped.
  EXPECT_EQ(home.read(".quv/loop/restart-s1.json"),
            R"([{"every":600000000000,"next":"2027-03-04T05:16:07.089Z","prompt":"check the deploy\n\"quoted\" /path",)"
            R"("runs":2,"until":"2027-03-11T05:06:07.089Z"},)"
            R"({"every":90000000001,"next":"2027-03-04T05:16:07.089Z","prompt":"ping","runs":0,)"
            R"("until":"2027-03-11T05:06:07.089Z"}])");
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(modeOf(loopFolder(home)), 0700u);
  EXPECT_EQ(loop_restart::sessions(home.path()), std::vector<std::string>{"s1"});

  auto entries = taken(home.path(), "s1");
  ASSERT_TRUE(entries);
  EXPECT_EQ(*entries, (std::vector<Saved>{{600, "check the deploy\n\"quoted\" /path", t0 + 604800s, 2, t0 + 600s},
                                          {90.000000001, "ping", t0 + 604800s, 0, t0 + 600s}}));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(taken(home.path(), "s1"), std::nullopt);
  EXPECT_TRUE(loop_restart::sessions(home.path()).empty());
}

TEST(LoopRestart, AnEmptyListWritesNothingAndKeepsAnOlderFile) {
  test::TempDir home;
  // Writing no jobs succeeds without creating the folder. It is also no way to clear an older
  // file, as the second half shows.
  ASSERT_TRUE(loop_restart::write({}, home.path(), "s"));
  EXPECT_FALSE(fs::exists(home.path() / ".quv"));
  ASSERT_TRUE(loop_restart::write({job(1, 600, "x")}, home.path(), "s"));
  const std::string before = home.read(".quv/loop/restart-s.json");
  ASSERT_TRUE(loop_restart::write({}, home.path(), "s"));
  EXPECT_EQ(home.read(".quv/loop/restart-s.json"), before);
}

TEST(LoopRestart, EndlessIntervalsAndTheLastDateSurviveTheRoundTrip) {
  test::TempDir home;
  // Interval, run count and next time all sit at their upper limits, where a careless conversion
  // to or from nanoseconds would overflow.
  LoopJobs::Job endless =
      job(1, double(std::numeric_limits<std::int64_t>::max()), "x", std::numeric_limits<std::int64_t>::max());
  endless.next = WallTime::max();
  ASSERT_TRUE(loop_restart::write({endless}, home.path(), "s"));
  // The interval in seconds times 10^9 does not fit 64 bits and is held at the maximum. JSON shows
  // that number as a double, so the last digits are rounded, and reading holds it at the maximum
  // again.
  EXPECT_EQ(home.read(".quv/loop/restart-s.json"),
            R"([{"every":9223372036854776000,"next":"2262-04-11T23:47:16.854Z","prompt":"x",)"
            R"("runs":9223372036854776000,"until":"2027-03-11T05:06:07.089Z"}])");
  auto entries = taken(home.path(), "s");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  const Saved& back = (*entries)[0];
  // What comes back is the largest count of nanoseconds, about 292 years, and no longer the
  // original number of seconds.
  EXPECT_EQ(back.every, double(std::numeric_limits<std::int64_t>::max()) / 1e9);
  EXPECT_EQ(back.runs, std::numeric_limits<std::int64_t>::max());
  // The date is written in milliseconds, so .854775807 loses its last 775807 nanoseconds.
  EXPECT_EQ(back.next, WallTime::max() - 775807ns);

  // Restored and run once more: the run count stays at its limit and the next run at the end of time.
  LoopJobs table;
  EXPECT_EQ(table.restore(*entries, t0), 1u);
  EXPECT_EQ(table.due(t0, false), std::vector<LoopJobs::Step>{});
  // The saved next run lies in 2262; moving it to now is what makes the job due.
  table.jobs[0].next = t0;
  EXPECT_EQ(table.due(t0, false),
            (std::vector<LoopJobs::Step>{LoopJobs::Run{1, std::numeric_limits<std::int64_t>::max(), "x"}}));
  // 292 years after 2027 is past the end of the clock's range, so the time is held there.
  EXPECT_EQ(table.jobs[0].next, WallTime::max());
}

TEST(LoopRestart, ReadsEntriesItCanAndSkipsTheRest) {
  test::TempDir home;
  // One bad entry does not spoil the others. An entry needs a numeric interval, a text prompt and
  // two dates that the clock can hold, which year 9999 is not; three of the nine qualify. The run
  // count is optional: text counts as 0 and -2.9 is cut to -2. Unknown keys are ignored.
  home.write(".quv/loop/restart-s.json", R"([
    {"every": 600000000000, "prompt": "whole seconds", "until": "2027-03-11T05:06:07Z", "next": "2027-03-04T05:16:07Z", "runs": 3},
    {"every": 600000000000, "prompt": "bad until", "until": "next week", "next": "2027-03-04T05:16:07Z"},
    {"every": "600", "prompt": "every as text", "until": "2027-03-11T05:06:07Z", "next": "2027-03-04T05:16:07Z"},
    {"every": 600000000000, "until": "2027-03-11T05:06:07Z", "next": "2027-03-04T05:16:07Z"},
    {"every": 600000000000, "prompt": 5, "until": "2027-03-11T05:06:07Z", "next": "2027-03-04T05:16:07Z"},
    {"every": 600000000000, "prompt": "no next", "until": "2027-03-11T05:06:07Z"},
    {"every": 600000000000, "prompt": "year 9999", "until": "9999-03-11T05:06:07Z", "next": "2027-03-04T05:16:07Z"},
    {"every": 61500000000.7, "prompt": "runs as text", "until": "2027-03-11T14:06:07.5+09:00", "next": "2027-03-04T05:16:07.25Z", "runs": "3"},
    {"every": 1e30, "prompt": "huge", "until": "2027-03-11T05:06:07Z", "next": "2027-03-04T05:16:07Z", "runs": -2.9, "extra": null}
  ])");
  auto entries = taken(home.path(), "s");
  ASSERT_TRUE(entries);
  const WallTime until = *isotime::parse("2027-03-11T05:06:07Z");
  const WallTime next = *isotime::parse("2027-03-04T05:16:07Z");
  EXPECT_EQ(*entries, (std::vector<Saved>{
                          {600, "whole seconds", until, 3, next},
                          {61.5, "runs as text", until + 500ms, 0, next + 250ms},
                          {double(std::numeric_limits<std::int64_t>::max()) / 1e9, "huge", until, -2, next},
                      }));
}

TEST(LoopRestart, AFileThatIsNotAnArrayOfObjectsFailsAndIsGone) {
  struct Case {
    const char* content;
    loop_restart::Error::Kind kind;
  };
  // Valid JSON of another shape is told apart from text that does not parse, and an empty file
  // belongs to the latter. A single element that is no object fails the whole list, unlike an
  // object with bad fields.
  for (const Case& c :
       {Case{R"({"every": 600000000000})", loop_restart::Error::Kind::notList},
        Case{R"([{"prompt": "x"}, 3])", loop_restart::Error::Kind::notList},
        Case{"null", loop_restart::Error::Kind::notList}, Case{"[{\"prompt\": ", loop_restart::Error::Kind::json},
        Case{"", loop_restart::Error::Kind::json}}) {
    test::TempDir home;
    home.write(".quv/loop/restart-s.json", c.content);
    auto result = loop_restart::take(home.path(), "s");
    ASSERT_FALSE(result) << c.content;
    EXPECT_EQ(result.error().kind, c.kind) << c.content;
    EXPECT_FALSE(result.error().describe().empty());
    // The file is removed even when it cannot be used, so a broken one does not fail again at the
    // next start.
    EXPECT_FALSE(fs::exists(loopFolder(home) / "restart-s.json")) << c.content;
  }
  test::TempDir home;
  // An empty array is a list without entries, not the absence of a file.
  home.write(".quv/loop/restart-s.json", "[]");
  EXPECT_EQ(taken(home.path(), "s"), std::vector<Saved>{});
}

TEST(LoopRestart, NoReadableFileGivesNothing) {
  test::TempDir home;
  EXPECT_EQ(taken(home.path(), "s"), std::nullopt);  // no folder at all
  // A folder or a link under the expected name is treated like no file: no error is raised, and
  // the link's target is neither read as a list nor changed.
  fs::create_directories(loopFolder(home) / "restart-folder.json");
  EXPECT_EQ(taken(home.path(), "folder"), std::nullopt);
  fs::create_symlink(home.write("elsewhere.json", R"([])"), loopFolder(home) / "restart-link.json");
  EXPECT_EQ(taken(home.path(), "link"), std::nullopt);
  EXPECT_EQ(home.read("elsewhere.json"), "[]");
}

TEST(LoopRestart, RestoreKeepsTheTableSequenceAndTheSavedNextRun) {
  std::vector<Saved> saved;
  // Twelve entries, two more than the table takes, with a next run that passed 30 seconds ago.
  for (int i = 1; i <= 12; ++i) saved.push_back({600, "job " + std::to_string(i), t0 + 86400s, i, t0 - 30s});
  LoopJobs table;
  EXPECT_EQ(table.restore(saved, t0), 10u);
  ASSERT_EQ(table.jobs.size(), 10u);
  // The first ten are kept in their saved order and numbered anew. The overdue time is not moved
  // forward.
  EXPECT_EQ(
      table.jobs[9],
      (LoopJobs::Job{.id = 10, .every = 600, .prompt = "job 10", .until = t0 + 86400s, .runs = 10, .next = t0 - 30s}));
  // A job that fell due during the restart runs at the first tick.
  EXPECT_EQ(table.due(t0, false), (std::vector<LoopJobs::Step>{LoopJobs::Run{1, 2, "job 1"}}));

  LoopJobs other;
  // Adding and stopping a job leaves the table empty but its sequence at 1, so the restored job
  // must become number 2.
  other.add("1m first", t0);
  other.stop("1");
  // Just one of these may return. An end equal to now has expired, 59.999 is below the minimum of
  // 60 seconds, and an empty prompt or an interval that is no number is refused. The kept entry
  // sits exactly on the minimum.
  const std::vector<Saved> mixed = {
      {600, "expired", t0, 1, t0},         {59.999, "too often", t0 + 60s, 1, t0},         {600, "", t0 + 60s, 1, t0},
      {60, "kept", t0 + 60s, 4, t0 + 30s}, {std::nan(""), "no interval", t0 + 60s, 1, t0},
  };
  EXPECT_EQ(other.restore(mixed, t0), 1u);
  ASSERT_EQ(other.jobs.size(), 1u);
  EXPECT_EQ(other.jobs[0],
            (LoopJobs::Job{.id = 2, .every = 60, .prompt = "kept", .until = t0 + 60s, .runs = 4, .next = t0 + 30s}));
  // Entries that were refused used up no id.
  EXPECT_EQ(other.seq, 2);
}

TEST(LoopRestart, SessionsListsOnlyRestartFilesOfUsableIds) {
  test::TempDir home;
  EXPECT_TRUE(loop_restart::sessions(home.path()).empty());
  // Prefix and suffix must both fit, and the part between them must be an id that writing would
  // accept: not empty and without a leading dot. Names that differ in case need a file system that
  // keeps them apart.
  for (const char* name : {"restart-b.json", "restart-a.json", "restart-B.json", "restart-c.json.bak", "restart-d",
                           "other-e.json", "restart-.json", "restart-.hidden.json", ".restart-f.json.tmp-0123"}) {
    home.write(fs::path(".quv/loop") / name, "[]");
  }
  // Sorted by byte value, so the capital comes first.
  EXPECT_EQ(loop_restart::sessions(home.path()), (std::vector<std::string>{"B", "a", "b"}));
}

TEST(LoopRestart, HostileSessionIdsAreRefused) {
  test::TempDir home;
  fs::create_directories(home.path() / "x");
  // The length is given for the id with a zero byte because the string would otherwise end there
  // and be the usable id "a".
  for (const std::string& id : {std::string("../x"), std::string(""), std::string(".hidden"), std::string("a/b"),
                                std::string("a\0b", 3), std::string(".."), std::string("/etc")}) {
    EXPECT_FALSE(loop_restart::file(home.path(), id)) << id;
    auto written = loop_restart::write({job(1, 600, "x")}, home.path(), id);
    ASSERT_FALSE(written) << id;
    EXPECT_EQ(written.error().kind, loop_restart::Error::Kind::file);
    EXPECT_FALSE(loop_restart::take(home.path(), id)) << id;
  }
  EXPECT_TRUE(fs::is_empty(home.path() / "x"));
  // The id is checked before anything is created, so a refused write leaves no folder behind.
  EXPECT_FALSE(fs::exists(loopFolder(home)));
}

TEST(LoopRestart, ASymbolicLinkAtTheFilesNameIsNotWrittenThrough) {
  test::TempDir home;
  const fs::path target = home.write("precious.txt", "keep me");
  fs::create_directories(loopFolder(home));
  fs::create_symlink(target, loopFolder(home) / "restart-s.json");
  auto written = loop_restart::write({job(1, 600, "x")}, home.path(), "s");
  // The write fails rather than replacing the link, and both the link and its target stay as they
  // were.
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind, loop_restart::Error::Kind::file);
  EXPECT_EQ(home.read("precious.txt"), "keep me");
  EXPECT_TRUE(fs::is_symlink(loopFolder(home) / "restart-s.json"));
}

// A writer killed at random moments leaves the old file or the new one, never a torn one.
TEST(LoopRestart, AWriterKilledPartWayLeavesAWholeFile) {
  test::TempDir home;
  // The parent must see the child's progress. Ordinary memory is copied at the fork, so the
  // counter lives in a shared mapping.
  auto* started = static_cast<std::atomic<int>*>(
      ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(static_cast<void*>(started), MAP_FAILED);
  new (started) std::atomic<int>(0);

  // Two versions large enough that a kill often lands inside a write.
  const std::vector<LoopJobs::Job> versions[2] = {{job(1, 600, std::string(300'000, 'a'))},
                                                  {job(1, 60, std::string(200'000, 'b')), job(2, 60, "c")}};
  std::string texts[2];
  for (int v = 0; v < 2; ++v) {
    // Each version is first written undisturbed in a folder of its own, which gives the exact text
    // that the file must equal later.
    test::TempDir scratch;
    ASSERT_TRUE(loop_restart::write(versions[v], scratch.path(), "s"));
    texts[v] = scratch.read(".quv/loop/restart-s.json");
  }
  ASSERT_TRUE(loop_restart::write(versions[0], home.path(), "s"));

  std::mt19937 rng(27);
  for (int round = 0; round < 40; ++round) {
    // Reset before the fork, so that the wait below sees the writes of this round's child and not
    // those of the last one.
    started->store(0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Starting at the round number makes the first write alternate between the two versions from
      // round to round.
      for (int n = round;; ++n) {
        // Leaves at once, without the exit handlers and buffered output that the child inherited
        // from the test process.
        if (!loop_restart::write(versions[n % 2], home.path(), "s")) ::_exit(3);
        started->fetch_add(1);
      }
    }
    // Waits for one complete write, so the kill falls into the repeated replacing of the file and
    // not into the child's start.
    while (started->load() == 0) {
      timespec ts{0, 100'000};
      ::nanosleep(&ts, nullptr);
    }
    // A random delay of 0 to 2999 microseconds, which moves the kill to different points of a
    // write. The fixed seed repeats the same delays in each run of the test.
    timespec ts{0, long(rng() % 3000) * 1000};
    ::nanosleep(&ts, nullptr);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    const std::string now = home.read(".quv/loop/restart-s.json");
    // Compared with a plain condition because a failed equality check would print hundreds of
    // kilobytes; the size is enough to tell what happened.
    ASSERT_TRUE(now == texts[0] || now == texts[1]) << "round " << round << ": " << now.size() << " bytes";
  }
  // Temporary files of killed writers are never taken for sessions.
  EXPECT_EQ(loop_restart::sessions(home.path()), std::vector<std::string>{"s"});
  ::munmap(started, sizeof(std::atomic<int>));
}

TEST(LoopRestart, NoticeTexts) {
  // Zero or fewer loops give no notice at all, whereas the note below gives an empty string. It
  // begins with a space so that it can be appended to a sentence as it is.
  EXPECT_EQ(loop_restart::resumed(0), std::nullopt);
  EXPECT_EQ(loop_restart::resumed(-1), std::nullopt);
  EXPECT_EQ(loop_restart::resumed(2), "↻ 2 loops go on after the restart (/loop list)");
  EXPECT_EQ(loop_restart::resumed(3), "↻ 3 loops go on after the restart (/loop list)");
  EXPECT_EQ(loop_restart::note(0), "");
  EXPECT_EQ(loop_restart::note(2), " with its 2 loops");
  EXPECT_EQ(loop_restart::note(3), " with its 3 loops");
}

}  // namespace
}  // namespace quv
