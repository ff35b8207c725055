/*
 * Checks that a tool which will not stop is abandoned after a grace period and reported, and that
 * the report text and file come out right. The guard tests block a tool on a condition variable
 * and run the call on a second thread where it has to wait. They wait until the expected sleep has
 * begun on a manual clock before advancing it, because time moved earlier would prove nothing. The
 * later tests feed the report code fixed process tables and a fixed time, or compare it with this
 * real process and its child.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "engine/agent/stuck_report.h"
#include "engine/agent/tool_run_guard.h"
#include "support/session_fixture.h"

// POSIX leaves this declaration to the program. The spawn test passes it on so that the child gets
// the same environment.
extern char** environ;

namespace quv {
namespace {

using namespace std::chrono_literals;
namespace guard = tool_run_guard;

// A tool that answers only when released; with `honoursStop` it also answers as soon as it is stopped.
class HeldTool final : public Tool {
 public:
  explicit HeldTool(bool honoursStop) : honoursStop_(honoursStop) {}
  ToolSpec spec() const override { return {"Bash", "held", JSONObject{}}; }
  bool isReadOnly() const override { return false; }
  ToolOutput run(const JSONValue&, const ToolContext&, std::stop_token stop) override {
    // Must be built before the lock is taken: if the stop was already requested, the callback runs
    // inside this constructor, and locking the mutex twice on one thread would deadlock. Being
    // declared first, it is also destroyed after g has unlocked, so a callback running on another
    // thread can still get the lock and end.
    std::stop_callback wake(stop, [&] {
      // Nothing is changed under the lock, yet it is needed: without it the notify could fall
      // between the waiter's check of its condition and its sleep, and be lost.
      std::lock_guard w(lock);
      cv_.notify_all();
    });
    std::unique_lock g(lock);
    // With honoursStop_ false a stop still wakes the wait, but the condition stays false and the
    // tool goes back to sleep.
    cv_.wait(g, [&] { return released_ || (honoursStop_ && stop.stop_requested()); });
    ended_ = true;
    cv_.notify_all();
    // The result is built before g unlocks, so released_ is still read under the lock. When both a
    // stop and a release have happened, the release decides the text.
    return {released_ ? "late output" : "stopped early", false, {}};
  }
  void release() {
    std::lock_guard g(lock);
    released_ = true;
    cv_.notify_all();
  }
  // Releases the tool and waits until its thread has left run().
  void finish() {
    // Has to come before g is taken, since release() locks the same non-recursive mutex. On a tool
    // whose run() is never entered, the wait below would not end, because only run() sets ended_.
    release();
    std::unique_lock g(lock);
    cv_.wait(g, [&] { return ended_; });
  }

 private:
  std::mutex lock;
  std::condition_variable cv_;
  bool released_ = false;
  bool ended_ = false;
  bool honoursStop_;
};

class QuickTool final : public Tool {
 public:
  ToolSpec spec() const override { return {"Read", "quick", JSONObject{}}; }
  bool isReadOnly() const override { return true; }
  ToolOutput run(const JSONValue&, const ToolContext&, std::stop_token) override { return {"contents", false, {}}; }
};

// Collects the names passed to the callback, under a lock because a report may come from another
// thread. The callback keeps a pointer to this object, so the tests declare it before the thread
// that uses it.
struct Reports {
  std::mutex lock;
  std::vector<std::string> names;
  guard::StuckCallback callback() {
    return [this](const std::string& name) {
      std::lock_guard g(lock);
      names.push_back(name);
    };
  }
  std::vector<std::string> taken() {
    std::lock_guard g(lock);
    return names;
  }
  // Polls in real time, as the manual clock does not drive the thread that delivers the report.
  // The check after the loop catches a report that came during the last sleep.
  bool waitFor(std::size_t n, Duration limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (taken().size() >= n) return true;
      sleepFor(5ms, {});
    }
    return taken().size() >= n;
  }
};

TEST(ToolRunGuard, ToolAnsweringFirstKeepsItsOutputAndDisarmsTheWatch) {
  // Time moves only when the test says so: the watch is asleep while the tool answers, and moving time far
  // past its end afterwards finds nothing waiting.
  Reports reports;
  ManualClock clock(ManualClock::Sleeps::wait);
  auto tool = std::make_shared<HeldTool>(false);
  std::optional<ToolOutput> out;
  std::jthread call([&] {
    // The watch would end at 1 ms + 0.05 s = 51 ms, so the hour added later is far beyond it.
    out = guard::runOrLeave(tool, JSONObject{{"timeout_ms", 1}}, {}, 3.0, reports.callback(), 0.05, {}, clock);
  });
  ASSERT_TRUE(clock.waitForSleeps(1));  // the watch is armed
  tool->finish();
  call.join();
  EXPECT_EQ(out, (ToolOutput{"late output", false, {}}));
  // The result is the number of sleepers woken; 0 means the watch was gone once the tool had
  // answered.
  EXPECT_EQ(clock.advance(1h), 0);
  EXPECT_TRUE(reports.taken().empty());
}

TEST(ToolRunGuard, ToolIgnoringStopIsLeftRunningAfterTheGraceAndReportedOnce) {
  Reports reports;
  ManualClock clock(ManualClock::Sleeps::wait);
  auto tool = std::make_shared<HeldTool>(false);
  std::stop_source run;
  std::optional<ToolOutput> out;
  std::jthread call([&] {
    // The input has no timeout_ms, so no watch is armed and the single sleep awaited below must be
    // the grace.
    out = guard::runOrLeave(tool, JSONObject{{"command", "sleep 100"}}, {}, guard::stopGrace, reports.callback(),
                            stuck_report::extra, run.get_token(), clock);
  });
  run.request_stop();
  ASSERT_TRUE(clock.waitForSleeps(1));  // the grace has begun
  // 2999 ms wakes nobody and 1 ms more wakes one sleeper, which pins the grace at exactly 3000 ms.
  EXPECT_EQ(clock.advance(2999ms), 0);
  EXPECT_FALSE(out);
  EXPECT_EQ(clock.advance(1ms), 1);
  call.join();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->content, "Bash: stopped, but the tool did not end within 3s and was left running");
  EXPECT_TRUE(out->isError);
  EXPECT_TRUE(out->images.empty());
  EXPECT_EQ(reports.taken(), std::vector<std::string>{"Bash"});
  tool->finish();  // the late output is dropped
  EXPECT_EQ(reports.taken().size(), 1u);
}

TEST(ToolRunGuard, ToolEndingWithinTheGraceGivesItsOwnOutputAndNoReport) {
  Reports reports;
  ManualClock clock(ManualClock::Sleeps::wait);  // the grace never ends by itself
  auto tool = std::make_shared<HeldTool>(true);
  std::stop_source run;
  run.request_stop();  // already stopped: the stop path runs at once
  // Needs no second thread: this tool returns once it sees the stop, so the call ends without the
  // clock moving.
  const ToolOutput out =
      guard::runOrLeave(tool, JSONObject{}, {}, 30.0, reports.callback(), 30.0, run.get_token(), clock);
  EXPECT_EQ(out.content, "stopped early");
  EXPECT_FALSE(out.isError);
  EXPECT_EQ(clock.advance(1h), 0);
  EXPECT_TRUE(reports.taken().empty());
}

TEST(ToolRunGuard, OverrunningOwnTimeoutIsReportedOnceAndTheStopAddsNoSecondReport) {
  Reports reports;
  ManualClock clock(ManualClock::Sleeps::wait);
  auto tool = std::make_shared<HeldTool>(false);
  std::stop_source run;
  std::optional<ToolOutput> out;
  std::jthread call([&] {
    out = guard::runOrLeave(tool, JSONObject{{"timeout_ms", 20}}, {}, 2.5, reports.callback(), 0.01,
                            run.get_token(), clock);
  });
  ASSERT_TRUE(clock.waitForSleeps(1));  // the watch: 20 ms and 10 ms more
  EXPECT_EQ(clock.advance(30ms), 1);
  ASSERT_TRUE(reports.waitFor(1, 10s));  // reported from a thread of its own while the call keeps waiting
  EXPECT_FALSE(out);
  run.request_stop();
  // The sleep of the watch is already over, so the 2 counts it together with the grace.
  ASSERT_TRUE(clock.waitForSleeps(2));  // the grace
  EXPECT_EQ(clock.advance(2500ms), 1);
  call.join();
  ASSERT_TRUE(out);
  EXPECT_EQ(out->content, "Bash: stopped, but the tool did not end within 2.5s and was left running");
  // Still one name although both limits were passed: the watch reported first, and giving up after
  // the grace added nothing.
  EXPECT_EQ(reports.taken(), std::vector<std::string>{"Bash"});
  tool->finish();
}

TEST(ToolRunGuard, OnlyAWholePositiveTimeoutArmsTheWatch) {
  // 1e300 is a whole number but does not fit in 64 bits. The array row shows that an object nested
  // in the input is not searched.
  const std::vector<std::pair<JSONValue, std::optional<std::int64_t>>> cases{
      {JSONObject{{"timeout_ms", 120000}}, 120000},
      {JSONObject{{"timeout_ms", 1}}, 1},
      {JSONObject{{"timeout_ms", 0}}, std::nullopt},
      {JSONObject{{"timeout_ms", -5}}, std::nullopt},
      {JSONObject{{"timeout_ms", 1500.5}}, std::nullopt},
      {JSONObject{{"timeout_ms", "1500"}}, std::nullopt},
      {JSONObject{{"timeout_ms", 1e300}}, std::nullopt},
      {JSONObject{{"command", "ls"}}, std::nullopt},
      {JSONArray{JSONObject{{"timeout_ms", 5}}}, std::nullopt},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(guard::ownTimeoutMillis(input), expected) << input.jsonString();
}

TEST(ToolRunGuard, GraceTexts) {
  EXPECT_EQ(guard::graceText(3.0), "3s");
  EXPECT_EQ(guard::graceText(2.5), "2.5s");
  // 0.25 lies exactly between 0.2 and 0.3 at one decimal; the tie goes to the even digit.
  EXPECT_EQ(guard::graceText(0.25), "0.2s");
}

TEST(FirstOutput, FirstOfferWinsAcrossThreads) {
  FirstOutput first;
  std::atomic<int> kept{0};
  std::vector<std::jthread> offers;
  for (int i = 0; i < 8; ++i) {
    // i is copied because the loop changes it while earlier threads may still be reading it.
    offers.emplace_back([&, i] {
      if (first.offer(ToolOutput{std::to_string(i), false, {}})) ++kept;
    });
  }
  // Called while the offers may not have started, so value() has to wait for the first one.
  const ToolOutput out = first.value();
  // Destroying a jthread joins it, so kept is final when it is read below.
  offers.clear();
  EXPECT_EQ(kept.load(), 1);
  EXPECT_EQ(first.value(), out);
}

TEST(StuckReport, TreeIsPickedFromTheTableInItsOrder) {
  const std::string table =
      "  1     0 S init\n"
      "  40   12 S /usr/bin/grand child\n"  // grandchild listed before its parent
      "  12  100 S bash\n"
      "  100    1 R   /opt/quv/bin/quv  --flag\n"
      "  7     1 S elsewhere\n"
      "  x    100 S not-a-pid\n"
      "  50   100\n"
      "\n"
      "  +60  100 Z /usr/bin/sleep\n";
  // Rows keep the table's order even when a child precedes its parent, so 40 is found through 12,
  // which comes later. Directories are cut from the name, runs of spaces shrink to one and "+60"
  // reads as 60. Rows without a numeric pid or without state and name are skipped.
  EXPECT_EQ(stuck_report::treeFrom(table, 100),
            "40 12 S grand child\n12 100 S bash\n100 1 R quv --flag\n60 100 Z sleep\n");
  EXPECT_EQ(stuck_report::treeFrom(table, 999), "(none)\n");
}

TEST(StuckReport, ListsARealChildOfThisProcess) {
  pid_t child = 0;
  const char* argv[] = {"sleep", "5", nullptr};
  ASSERT_EQ(posix_spawnp(&child, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  // Taken before the kill, while the child is still in the process table; waitpid then reaps it.
  const std::string listing = stuck_report::childProcesses(getpid());
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // The space after the parent's pid keeps 34 from matching 345.
  EXPECT_NE(listing.find(fmt::format("{} {} ", child, getpid())), std::string::npos) << listing;
  EXPECT_NE(listing.find(" sleep\n"), std::string::npos) << listing;
  // Lines come in the order of the process table, so this process's own line is somewhere in the listing.
  EXPECT_NE(("\n" + listing).find(fmt::format("\n{} {} ", getpid(), getppid())), std::string::npos) << listing;
}

TEST(StuckReport, TwoReportsInOneSecondGetTwoPrivateFiles) {
  test::SessionFixture session;
  const WallTime now{std::chrono::seconds{1'800'000'000}};  // 2027-01-15T08:00:00Z
  const auto first = stuck_report::write(session.store, session.id, "Bash", now);
  const auto second = stuck_report::write(session.store, session.id, "Bash", now);
  ASSERT_TRUE(first && second);
  const auto folder = session.store.transcriptPath(session.id)->parent_path();
  EXPECT_EQ(*first, folder / "transcript.stuck-20270115T080000.txt");
  EXPECT_EQ(*second, folder / "transcript.stuck-20270115T080000-2.txt");
  struct stat st{};
  ASSERT_EQ(::stat(first->c_str(), &st), 0);
  // The mask also covers the setuid, setgid and sticky bits, so the mode must be exactly read and
  // write for the owner.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::ifstream in(*first);
  std::stringstream body;
  body << in.rdbuf();
  const std::string text = body.str();
  const std::string header = fmt::format(
      "quv stuck tool: Bash at 2027-01-15T08:00:00Z (pid {})\n\n== child processes (pid ppid state name)\n", getpid());
  // rfind with position 0 tests only the start of the text.
  EXPECT_EQ(text.rfind(header, 0), 0u) << text;
  // Cut down to the process section, so that the match below cannot come from the header or the
  // thread hint.
  const std::string listing = text.substr(header.size(), text.find("\n\n== threads") - header.size());
  EXPECT_NE(("\n" + listing).find(fmt::format("\n{} {} ", getpid(), getppid())), std::string::npos) << text;
  EXPECT_NE(text.find(fmt::format("\n\n== threads\nThis process keeps no dump of all its threads. For one, run: gdb "
                                  "-p {} -batch -ex 'thread apply all bt'\n",
                                  getpid())),
            std::string::npos)
      << text;
}

TEST(StuckReport, NoFileWithoutTheSessionFolderOrThroughALink) {
  test::SessionFixture session;
  const WallTime now{std::chrono::seconds{1'800'000'000}};
  EXPECT_FALSE(stuck_report::write(session.store, "no-such-session", "Bash", now));
  const auto folder = session.store.transcriptPath(session.id)->parent_path();
  const auto target = session.dir.path() / "elsewhere.txt";
  // The link dangles: exists() follows links and would call this name free, and a plain open for
  // writing would create the target.
  std::filesystem::create_symlink(target, folder / "transcript.stuck-20270115T080000.txt");
  const auto written = stuck_report::write(session.store, session.id, "Bash", now);
  ASSERT_TRUE(written);  // the link's name counts as taken
  EXPECT_EQ(written->filename(), "transcript.stuck-20270115T080000-2.txt");
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(StuckReport, HandlerHandsThePathToTheHook) {
  test::SessionFixture session;
  std::vector<std::pair<std::string, std::string>> calls;
  auto handler = stuck_report::handler(session.store, session.id,
                                       [&](const std::string& tool, const std::string& path) {
                                         calls.emplace_back(tool, path);
                                       });
  handler("Bash");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, "Bash");
  EXPECT_TRUE(std::filesystem::exists(calls[0].second));
  // No session folder means no file and hence no path to hand over, so the hook must stay silent
  // and the count remains 1.
  auto missing = stuck_report::handler(session.store, "gone", [&](const std::string&, const std::string&) {
    calls.emplace_back("", "");
  });
  missing("Bash");
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
}  // namespace quv
