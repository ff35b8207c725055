/*
 * Checks the memory limit on a command's process tree, mostly against invented process tables so
 * that no real process is measured or killed. A guard walks the tree from its root pid, adds up
 * resident bytes through the probe and, above the limit, kills and keeps a notice. Tests either
 * call look() by hand with an interval of an hour, or use millisecond intervals to exercise the
 * timer thread. Because that thread shares the probe, the probe's methods take a lock. The last
 * tests cover the wording of the notice, how it joins the output, and the default limit.
 */
#include "engine/proc/memory_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "engine/base/clock.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

// A made-up process table; kills are recorded, never sent.
class FakeProbe final : public ProcessProbe {
 public:
  // The tests fill these maps directly, without the lock, so this has to happen while no timer
  // look can be reading them.
  std::map<pid_t, std::vector<pid_t>> tree;
  std::map<pid_t, std::uint64_t> resident;

  // A pid missing from the table has no children and uses 0 bytes, so a test lists only the
  // processes that matter to it.
  std::vector<pid_t> children(pid_t pid) override {
    std::lock_guard guard(lock);
    auto it = tree.find(pid);
    return it == tree.end() ? std::vector<pid_t>{} : it->second;
  }
  std::uint64_t residentBytes(pid_t pid) override {
    std::lock_guard guard(lock);
    auto it = resident.find(pid);
    return it == resident.end() ? 0 : it->second;
  }
  // The target is kept as given: a negative number stands for a process group, as with the system
  // call.
  void kill(pid_t target, int signo) override {
    std::lock_guard guard(lock);
    kills.emplace_back(target, signo);
  }
  // Returns a copy made under the lock, so the caller can compare it while a timer thread goes on
  // recording.
  std::vector<std::pair<pid_t, int>> killsSoFar() {
    std::lock_guard guard(lock);
    return kills;
  }

 private:
  std::mutex lock;
  std::vector<std::pair<pid_t, int>> kills;
};

// A far-away interval: looks happen only when the test calls look().
constexpr auto never = std::chrono::hours(1);

TEST(MemoryGuardTest, KillsOnlyAboveTheLimitAndOnce) {
  auto probe = std::make_shared<FakeProbe>();
  // 100 has children 101 and 102, and 101 has 103. The walk goes level by level, giving 100, 101,
  // 102, 103; going depth first would put 103 before 102.
  probe->tree = {{100, {101, 102}}, {101, {103}}};
  probe->resident = {{100, 10}, {101, 20}, {102, 30}, {103, 40}};  // 100 bytes in all
  // Use equal to the limit is allowed: 100 bytes against 100 does not kill, while 100 against 99
  // below does.
  MemoryGuard atLimit(100, 100, never, probe);
  atLimit.look();
  EXPECT_FALSE(atLimit.killed());
  EXPECT_FALSE(atLimit.note());
  EXPECT_TRUE(probe->killsSoFar().empty());

  MemoryGuard over(100, 99, never, probe);
  EXPECT_EQ(over.tree(), (std::vector<pid_t>{100, 101, 102, 103}));
  over.look();
  EXPECT_TRUE(over.killed());
  // The group of the root goes first, then each pid of the walk, which also reaches descendants
  // that moved to a group of their own.
  std::vector<std::pair<pid_t, int>> expected{{-100, SIGKILL}, {100, SIGKILL}, {101, SIGKILL}, {102, SIGKILL},
                                              {103, SIGKILL}};
  EXPECT_EQ(probe->killsSoFar(), expected);

  probe->resident[100] = 1000;  // a second look would measure more
  over.look();
  EXPECT_EQ(probe->killsSoFar(), expected);
  over.end();
  // The notice keeps the 100 bytes measured at the kill, not the 1090 that the table adds up to
  // now, and it outlives end().
  EXPECT_EQ(over.note(), MemoryGuard::noteText(100, 99));
}

TEST(MemoryGuardTest, NoWatchForPidZeroOrLimitZero) {
  auto probe = std::make_shared<FakeProbe>();
  // Both pids are given far more than their guard's limit, so only the zero pid or zero limit can
  // explain why nothing is killed.
  probe->resident = {{0, 1000}, {5, 1000}};
  MemoryGuard noPid(0, 1, 1ms, probe);
  MemoryGuard noLimit(5, 0, 1ms, probe);
  noPid.look();
  noLimit.look();
  EXPECT_FALSE(noPid.killed());
  EXPECT_FALSE(noLimit.killed());
  EXPECT_FALSE(noLimit.note());
  EXPECT_TRUE(probe->killsSoFar().empty());
}

TEST(MemoryGuardTest, TimerLooksOnItsOwnAndStopsAfterEnd) {
  auto probe = std::make_shared<FakeProbe>();
  probe->resident = {{7, 50}};
  {
    MemoryGuard guard(7, 10, 5ms, probe);
    // Waits up to about 2 seconds (400 times 5 ms) but leaves as soon as the timer has killed, so
    // a slow machine does not fail the test.
    for (int i = 0; i < 400 && !guard.killed(); ++i) quv::sleepFor(5ms, {});
    EXPECT_TRUE(guard.killed());
  }
  auto quiet = std::make_shared<FakeProbe>();
  quiet->resident = {{8, 50}};
  MemoryGuard ended(8, 10, 20ms, quiet);
  ended.end();
  // Five intervals of 20 ms pass, enough for a timer that was still running to look and kill.
  quv::sleepFor(100ms, {});
  EXPECT_FALSE(ended.killed());
}

TEST(MemoryGuardTest, TreeWalkStopsAtItsCap) {
  auto probe = std::make_shared<FakeProbe>();
  // Pids 1 to 2999 form a chain with one extra leaf each, 5999 distinct processes in all, so only
  // the cap can end the walk at maxTreeSize.
  for (pid_t p = 1; p < 3000; ++p) probe->tree[p] = {static_cast<pid_t>(2 * p + 10000), static_cast<pid_t>(p + 1)};
  MemoryGuard guard(1, 1, never, probe);
  EXPECT_EQ(guard.tree().size(), MemoryGuard::maxTreeSize);
}

TEST(MemoryGuardTest, EndDoesNotWaitForALookInProgressWhichThenKillsNothing) {
  // A probe whose tree walk stays inside children() until the test lets it go.
  class SlowProbe final : public ProcessProbe {
   public:
    std::vector<pid_t> children(pid_t) override {
      std::unique_lock guard(lock);
      entered = true;
      changed.notify_all();
      // Waiting gives up the lock, which lets waitForLook() and release() in while the look is
      // held here.
      changed.wait(guard, [&] { return released; });
      return {};
    }
    // Far above the limit of 10, so a look that ignored the end would certainly kill.
    std::uint64_t residentBytes(pid_t) override { return 1000; }
    void kill(pid_t, int) override { kills->fetch_add(1); }
    void waitForLook() {
      std::unique_lock guard(lock);
      changed.wait(guard, [&] { return entered; });
    }
    void release() {
      std::lock_guard guard(lock);
      released = true;
      changed.notify_all();
    }
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    // Shared so that the count can still be read after the probe itself is destroyed.
    std::shared_ptr<std::atomic<int>> kills = std::make_shared<std::atomic<int>>(0);
  };
  // The first round keeps the guard alive while the look finishes; the second destroys it in the
  // middle of the look.
  for (bool destroy : {false, true}) {
    auto probe = std::make_shared<SlowProbe>();
    auto guard = std::make_unique<MemoryGuard>(9, 10, 1ms, probe);
    probe->waitForLook();
    // Neither end() nor the guard's release waits for the look; if they did, this thread would never get
    // to release the probe.
    guard->end();
    if (destroy) guard.reset();
    probe->release();
    // The look finishes over the limit after the end: no kill. Once the timer thread has let the probe go,
    // its look is over.
    guard.reset();
    const auto kills = probe->kills;
    // With the guard and the test's own reference gone, the weak pointer expires only when the
    // timer thread drops the last one. Reading the count earlier could miss a late kill.
    std::weak_ptr<SlowProbe> watched = probe;
    probe.reset();
    for (int i = 0; i < 5000 && !watched.expired(); ++i) quv::sleepFor(1ms, {});
    ASSERT_TRUE(watched.expired()) << "the timer thread still holds the probe";
    EXPECT_EQ(kills->load(), 0);
  }
}

TEST(MemoryGuardTest, SizesInTheNotice) {
  // Sizes are in units of 1024 and megabytes round down: one byte short of 1 GB reads 1023 MB, and
  // the next byte switches to gigabytes with one decimal.
  struct Case {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 MB"},
               {536'870'912, "512 MB"},
               {1'073'741'823, "1023 MB"},
               {1'073'741'824, "1.0 GB"},
               {17'179'869'184, "16.0 GB"}};
  for (const auto& c : cases) EXPECT_EQ(MemoryGuard::sizeText(c.bytes), c.text) << c.bytes;
  // The second argument is the limit, half of the machine's memory, so the text shows it doubled:
  // 8 GB becomes 16.0 GB.
  EXPECT_EQ(MemoryGuard::noteText(536'870'912, 8'589'934'592),
            "[killed by quv: the command used 512 MB of memory, over half of this machine's (16.0 GB) \u2014 it would "
            "have run the machine out of memory. Search smaller files or narrower patterns (a long-line file with a "
            "{0,N} pattern makes grep grow without end); do not grep session files under ~/.quv/projects]");
}

TEST(MemoryGuardTest, AddingTheNotice) {
  // Trailing line feeds shrink to one before the notice, and output with nothing else loses them
  // all. A CR LF pair counts as one character and is not trimmed, so the notice gets a line feed
  // of its own after it.
  struct Case {
    std::optional<std::string> note;
    std::string output;
    std::string expected;
  } cases[] = {
      {std::nullopt, "out\n\n", "out\n\n"},
      {"N", "out\n\n\n", "out\nN"},
      {"N", "", "N"},
      {"N", "\n\n", "N"},
      {"N", "out\r\n", "out\r\n\nN"},
      {"N", "out\r\n\n", "out\r\n\nN"},
  };
  for (const auto& c : cases) EXPECT_EQ(MemoryGuard::add(c.note, c.output), c.expected) << c.output;
}

TEST(MemoryGuardTest, DefaultLimitIsHalfOfPhysicalMemory) {
  auto physical = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                  static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  EXPECT_EQ(MemoryGuard::defaultLimit(), physical / 2);
}

}  // namespace
}  // namespace quv
