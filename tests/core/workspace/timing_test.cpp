/*
 * Tests the timing log: labelled timers, timers that end with a frame, kept samples, the process
 * start time and the file the lines go to. The timer tests drive a Timing through a rig whose
 * clock is moved by hand and whose lines and posted work land in lists, so the expected times are
 * exact. Frames post one pass at a time, and that pass ends the armed timers and the running
 * samples. The last test goes without the rig and lets real threads write into a real file.
 */
#include "core/workspace/timing.h"

#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/workspace/timing_file.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

// The clock counts nanoseconds while results and lines are in milliseconds, so an advance of
// 12'340'000 reads back as 12.34.
constexpr std::uint64_t ms = 1'000'000;

// A Timing on a hand-moved clock, writing into a list and recording what it posts to the main thread.
struct Rig {
  // Starts well above zero, so that a test can step this unsigned value back without wrapping it.
  std::atomic<std::uint64_t> now{1'000 * ms};
  std::mutex lock;
  std::vector<std::string> lines;
  std::vector<std::function<void()>> posts;
  // Declared last because its callbacks use the members above: they exist before it is built and
  // outlive it.
  Timing timing;

  explicit Rig(bool enabled = true)
      : timing(
            enabled, [this] { return now.load(); },
            [this](const std::string& line) {
              std::lock_guard g(lock);
              lines.push_back(line);
            },
            [this](std::function<void()> work) {
              std::lock_guard g(lock);
              posts.push_back(std::move(work));
            }) {}

  void advance(std::uint64_t nanos) { now += nanos; }
  std::vector<std::string> written() {
    std::lock_guard g(lock);
    return lines;
  }
  // Runs what was posted, as the main thread would.
  void runPosts() {
    // The work is swapped out under the lock and run after the lock is released. Work that posts
    // again takes the same mutex, which would deadlock if it were still held here.
    std::vector<std::function<void()>> pending;
    {
      std::lock_guard g(lock);
      pending.swap(posts);
    }
    for (auto& work : pending) work();
  }
  std::size_t postCount() {
    std::lock_guard g(lock);
    return posts.size();
  }
};

TEST(TimingSwitch, OnlyExactlyOneInTheEnvironmentTurnsItOn) {
  struct Row {
    std::optional<std::string> value;
    bool on;
  };
  test::ScopedEnv restore("QUV_TIMING", "");  // puts the caller's value back at the end
  for (const Row& row : std::vector<Row>{{std::nullopt, false}, {"true", false}, {"0", false}, {"1 ", false},
                                         {"", false}, {"1", true}}) {
    if (row.value) {
      ::setenv("QUV_TIMING", row.value->c_str(), 1);
    } else {
      ::unsetenv("QUV_TIMING");
    }
    // The shared instance reads the environment once, so each row needs a new one to see its own
    // value.
    Timing::resetSharedForTesting();
    EXPECT_EQ(Timing::shared().enabled(), row.on) << row.value.value_or("unset");
    if (!row.on) {
      Timing::shared().begin("x");
      EXPECT_EQ(Timing::shared().end("x"), std::nullopt);
    }
    ::setenv("QUV_TIMING", row.on ? "0" : "1", 1);
    // The variable now holds the opposite setting, so an instance that looked at it again would
    // give the wrong answer here.
    EXPECT_EQ(Timing::shared().enabled(), row.on) << "read once";
  }
  Timing::resetSharedForTesting();

  Rig off(false);
  off.timing.begin("a");
  off.advance(5 * ms);
  EXPECT_EQ(off.timing.end("a"), std::nullopt);
  // Even when timing is off, the measured function must run and its result come back, since
  // callers wrap real work in it.
  EXPECT_EQ(off.timing.measure("m", [] { return 3; }), 3);
  off.timing.log("l", 1.0);
  off.timing.beginSample("s");
  off.timing.frame();
  off.timing.flush({"s"});
  EXPECT_THAT(off.written(), IsEmpty());
  EXPECT_EQ(off.postCount(), 0u);
}

TEST(TimingTimers, BeginEndMeasureAndLog) {
  Rig rig;
  EXPECT_EQ(rig.timing.end("never"), std::nullopt);

  rig.timing.begin("session.open");
  rig.advance(12'340'000);
  // The returned value keeps its full precision; only the written line is rounded to one decimal,
  // here 12.3.
  EXPECT_EQ(rig.timing.end("session.open"), 12.34);
  EXPECT_EQ(rig.timing.end("session.open"), std::nullopt) << "a timer ends once";

  rig.timing.begin("restart");
  rig.advance(50 * ms);
  rig.timing.begin("restart");  // starts over
  rig.advance(2 * ms);
  EXPECT_EQ(rig.timing.end("restart"), 2.0);

  rig.timing.begin("backwards");
  rig.now -= 5 * ms;
  // The clock went back 5 ms. Plain unsigned subtraction would wrap to a huge time, so the result
  // is held at 0.
  EXPECT_EQ(rig.timing.end("backwards"), 0.0);

  EXPECT_EQ(rig.timing.measure("md.split",
                               [&] {
                                 rig.advance(1'260'000);
                                 return std::string("body");
                               }),
            "body");
  // A function that throws still gets its line, with the 3 ms it ran, and the exception reaches
  // the caller.
  EXPECT_THROW(rig.timing.measure("md.inline",
                                  [&]() -> int {
                                    rig.advance(3 * ms);
                                    throw std::runtime_error("fails");
                                  }),
               std::runtime_error);
  rig.timing.log("launch.first_frame", 0.05);
  EXPECT_THAT(rig.written(), ElementsAre("timing: session.open 12.3", "timing: restart 2.0", "timing: backwards 0.0",
                                         "timing: md.split 1.3", "timing: md.inline 3.0",
                                         "timing: launch.first_frame 0.1"));
}

TEST(TimingFrames, ArmedTimersEndWithTheNextFrame) {
  Rig rig;
  rig.timing.arm("not.running");
  rig.timing.frame();
  EXPECT_EQ(rig.postCount(), 0u) << "nothing armed, nothing queued";

  rig.timing.begin("z.late");
  rig.advance(1 * ms);
  rig.timing.begin("a.early");
  rig.timing.arm("z.late");
  rig.timing.arm("a.early");
  rig.timing.arm("not.running");
  // Frames come far more often than passes run: 10,000 of them queue one piece of work, and
  // nothing is written until it runs.
  for (int i = 0; i < 10'000; ++i) rig.timing.frame();
  EXPECT_EQ(rig.postCount(), 1u);
  EXPECT_THAT(rig.written(), IsEmpty());
  rig.advance(4 * ms);
  rig.runPosts();
  // Both timers end in the same pass at 5 ms: z.late began at 0 and a.early at 1. The line of
  // a.early comes first although it was begun and armed second.
  EXPECT_THAT(rig.written(), ElementsAre("timing: a.early 4.0", "timing: z.late 5.0"));

  // Once the pass ran, a new armed timer queues a new one; ending it first disarms it.
  rig.timing.begin("b");
  rig.timing.arm("b");
  EXPECT_EQ(rig.timing.end("b"), 0.0);
  rig.timing.frame();
  EXPECT_EQ(rig.postCount(), 0u);
  rig.timing.begin("c");
  rig.timing.arm("c");
  rig.timing.frame();
  EXPECT_EQ(rig.postCount(), 1u);
}

TEST(TimingSamples, FrameSamplesAndStatistics) {
  Rig rig;
  rig.timing.beginSample("stream.delta");
  rig.advance(3 * ms);
  // The sample needs no arm call, as the next frame's pass ends it. It runs 3 ms before this line
  // and 1 ms after the frame, giving 4.0; a restart here would give 1.0.
  rig.timing.beginSample("stream.delta");  // already running: keeps its first start
  rig.timing.frame();
  rig.advance(1 * ms);
  rig.runPosts();
  EXPECT_THAT(rig.written(), IsEmpty()) << "samples are kept, not written";
  rig.timing.flush({"stream.delta"});
  EXPECT_THAT(rig.written(), ElementsAre("timing: stream.delta n=1 p50=4.0 p90=4.0 max=4.0"));

  Rig stats;
  // The values are out of order on purpose of the ranks: sorted they are 1 to 4, p50 takes rank 2
  // and p90 takes rank 3.6 rounded up to 4.
  for (std::uint64_t v : {3, 1, 4, 2}) {
    stats.timing.sample("x", [&] { stats.advance(v * ms); });
  }
  stats.timing.sample("seven", [&] { stats.advance(7 * ms); });
  stats.timing.flush({"seven", "none", "x"});
  // The first flush wrote the labels in the order given, skipped the one without samples and
  // emptied the rest, so this one adds no line.
  stats.timing.flush({"x", "seven"});
  EXPECT_THAT(stats.written(),
              ElementsAre("timing: seven n=1 p50=7.0 p90=7.0 max=7.0", "timing: x n=4 p50=2.0 p90=4.0 max=4.0"));

  // Nearest rank over more samples: 1..10 gives the 5th and the 9th.
  std::vector<double> ten;
  // Filled from 10 down to 1, so the ranks come out right only if the values are sorted first.
  for (int i = 10; i >= 1; --i) ten.push_back(i);
  EXPECT_EQ(Timing::statsLine("t", ten), "timing: t n=10 p50=5.0 p90=9.0 max=10.0");
}

TEST(TimingProcessStart, StatFieldAndStartTime) {
  struct Row {
    std::string stat;
    std::optional<std::uint64_t> want;
  };
  // In a Linux process stat line the start time is field 22. The state S is field 3 and the
  // numbers 1 to 18 fill fields 4 to 21, which puts 987654 in place. Counting has to begin after
  // the last closing parenthesis, because the command name may hold spaces and parentheses itself.
  const std::string tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654 19 20\n";
  const std::vector<Row> rows = {
      {"42 (quv)" + tail, 987654},
      {"42 (a) b (c d))" + tail, 987654},  // a command name holding ") " and spaces
      {"42 (quv) S 1 2 3", std::nullopt},
      {"no parenthesis", std::nullopt},
      {"42 (quv) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 -5 19", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(Timing::startTicks(row.stat), row.want) << row.stat;

  const auto start = Timing::processStart();
  ASSERT_TRUE(start);
  const auto age = Clock::system().now() - *start;
  EXPECT_GE(age, std::chrono::seconds(-1));
  EXPECT_LT(age, std::chrono::hours(1));

  Rig rig;
  rig.now = 1'000'000'000 * ms;  // an uptime far longer than the process has run
  rig.timing.beginAtProcessStart("launch.first_frame");
  const double since = Timing::secondsSinceProcessStart().value();
  const auto ended = rig.timing.end("launch.first_frame");
  ASSERT_TRUE(ended);
  // The rig's clock stands still, so the timer holds the process's age at the moment it was begun.
  // The other value is in seconds, hence the factor 1000, and the two may differ by up to one
  // second.
  EXPECT_NEAR(*ended, since * 1000, 1000) << "measured from the process start";

  Rig early;
  early.now = 1;  // a clock younger than the process: the start is 0, not a wrapped value
  early.timing.beginAtProcessStart("p");
  // The timer runs from 0 to the clock's single nanosecond, which is 1e-6 ms.
  EXPECT_EQ(early.timing.end("p"), 1e-6);
}

TEST(TimingFileSink, MakesPrivateFilesAndNeverFollowsALink) {
  test::TempDir dir;
  const fs::path path = dir.path() / "new" / "deeper" / "timing.log";
  {
    // The block destroys the TimingFile before the file is read, so both lines must be on disk by
    // then. Further down, drain gives the same guarantee while the object is still alive.
    TimingFile file(path);
    file.write("timing: a 1.0");
    file.write("timing: b 2.0");
  }
  EXPECT_EQ(dir.read("new/deeper/timing.log"), "timing: a 1.0\ntiming: b 2.0\n");
  EXPECT_EQ(test::modeOf(path), 0600u);
  EXPECT_EQ(test::modeOf(dir.path() / "new"), 0700u);
  EXPECT_EQ(test::modeOf(dir.path() / "new" / "deeper"), 0700u);
  {
    // Opening an existing log adds to it: the two earlier lines must still be there.
    TimingFile again(path);
    again.write("timing: c 3.0");
    again.drain();
    EXPECT_EQ(dir.read("new/deeper/timing.log"), "timing: a 1.0\ntiming: b 2.0\ntiming: c 3.0\n");
  }

  const fs::path target = dir.write("elsewhere", "keep\n");
  fs::create_symlink(target, dir.path() / "timing.log");
  {
    TimingFile linked(dir.path() / "timing.log");
    linked.write("timing: x 1.0");
  }
  EXPECT_EQ(dir.read("elsewhere"), "keep\n");
}

TEST(TimingFileSink, ManyThreadsWriteWholeLines) {
  test::TempDir dir;
  const fs::path path = dir.path() / "timing.log";
  constexpr int threads = 8, each = 200;
  {
    auto file = std::make_shared<TimingFile>(path);
    Timing timing(true, {}, [file](const std::string& line) { file->write(line); });
    // Declared after the Timing, so the threads are joined before it and its file go away. The
    // text is read only after this block, when nobody writes any more.
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&timing, t] {
        const std::string label = "thread." + std::to_string(t);
        for (int i = 0; i < each; ++i) {
          // Each thread has its own label, so no thread restarts or ends the timer of another.
          timing.begin(label);
          timing.arm(label);
          timing.frame();
          (void)timing.end(label);
          timing.sample(label + ".s", [] {});
          timing.log(label + ".log", i);
        }
        timing.flush({label + ".s"});
      });
    }
  }
  // Every line whole: a timer line "timing: thread.<t> <ms>", a log line "timing: thread.<t>.log <i>.0" or a
  // statistics line of "thread.<t>.s".
  const std::string text = dir.read("timing.log");
  // The loop below relies on this: with a newline at the end, each search for one succeeds and
  // start moves forward.
  ASSERT_TRUE(text.ends_with('\n'));
  std::size_t timers = 0, logs = 0, stats = 0;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // The prefix is 15 characters long, so the thread's digit is at index 15 and the rest begins
    // at 16. This holds for one-digit thread numbers, so for at most 10 threads.
    ASSERT_TRUE(line.starts_with("timing: thread.") && line.size() > 17 && std::isdigit(line[15])) << line;
    const std::string rest = line.substr(16);
    const auto isNumber = [](std::string_view v) {
      const auto dot = v.find('.');
      // Accepts exactly one digit after the first dot, as in 12.3; two lines run together would
      // fail here.
      return dot != std::string_view::npos && dot > 0 && dot + 2 == v.size() &&
             v.find_first_not_of("0123456789.") == std::string_view::npos;
    };
    if (rest.starts_with(" ") && isNumber(rest.substr(1))) {
      ++timers;
    } else if (rest.starts_with(".log ") && isNumber(rest.substr(5))) {
      ++logs;
    } else if (rest.starts_with(".s n=" + std::to_string(each) + " p50=")) {
      ++stats;
    } else {
      ADD_FAILURE() << "broken line: " << line;
    }
  }
  // That is 8 threads times 200 rounds, 1600 lines, whichever of the two ended the timer.
  EXPECT_EQ(timers, static_cast<std::size_t>(threads * each)) << "each timer ends once, by its frame or its end";
  EXPECT_EQ(logs, static_cast<std::size_t>(threads * each));
  EXPECT_EQ(stats, static_cast<std::size_t>(threads));
}

}  // namespace
}  // namespace quv
