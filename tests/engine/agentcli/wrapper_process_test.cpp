/*
 * Runs real child processes, mostly /bin/sh scripts, through WrapperProcess and checks what
 * reaches them, what comes back and how they end. Input goes in through write and closeInput;
 * standard output returns as lines or through the raw hooks, and standard error as a trimmed tail.
 * A child's process group sits in a ChildGroups registry while it may still need killing, and the
 * tests look there for leftovers. Waits on processes use real time; only the delay before SIGKILL
 * is driven by a manual clock.
 */
#include "engine/agentcli/wrapper_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "../proc/proc_test_util.h"
#include "thread_names.h"
#include "engine/base/clock.h"
#include "engine/base/timer.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

// A deadline on the real steady clock, also in the test whose stop timer runs on a manual one.
MonoTime in(Duration d) { return std::chrono::steady_clock::now() + d; }

// Asks up to 300 times with 10 ms between, about 3 s in all, and once more at the end so that a
// change during the last sleep still counts.
template <class Pred>
bool eventually(Pred pred) {
  for (int i = 0; i < 300; ++i) {
    if (pred()) return true;
    sleepFor(10ms, {});
  }
  return pred();
}

// A /bin/sh child running `script`, with its group kept in a registry of the test's own.
struct ShChild {
  // With a registry of its own, an empty snapshot speaks of this child alone and not of children
  // of other tests.
  std::shared_ptr<ChildGroups> registry = std::make_shared<ChildGroups>();
  std::shared_ptr<WrapperProcess> process;

  // The executable, arguments and registry passed in are overwritten; an environment that isn't
  // empty is kept. When the start fails, the failure is recorded and `process` stays null, so
  // check it before use.
  explicit ShChild(const std::string& script, WrapperOptions options = {}, WrapperLaunch launch = {}) {
    launch.executable = "/bin/sh";
    launch.arguments = {"-c", script};
    if (launch.environment.empty()) launch.environment = {{"PATH", "/usr/bin:/bin"}};
    options.registry = registry;
    auto started = WrapperProcess::start(std::move(launch), options);
    EXPECT_TRUE(started) << started.error().describe();
    if (started) process = *started;
  }
  // Runs on a failed ASSERT too, so that a script sleeping for 100 s doesn't outlive its test.
  ~ShChild() {
    if (process) process->stop(true);
  }
  std::vector<std::string> lines() {
    // The 10 s are counted afresh for each line, not for the whole output.
    std::vector<std::string> all;
    while (auto line = process->lines()->next({}, in(10s))) all.push_back(*line);
    return all;
  }
};

TEST(WrapperProcess, TheChildGetsExactlyTheGivenEnvironmentArgumentsAndFolder) {
  auto registry = std::make_shared<ChildGroups>();
  const auto folder = std::filesystem::temp_directory_path();
  // With no arguments, env prints its environment, so a variable inherited from the test process
  // would show up as an extra line. The empty value must arrive as "EMPTY=" and not be left out.
  WrapperLaunch launch{"/usr/bin/env", {}, {{"ONE", "1"}, {"TWO", "two words"}, {"EMPTY", ""}}, folder, {}, {}};
  auto process = WrapperProcess::start(launch, {.registry = registry});
  ASSERT_TRUE(process);
  std::set<std::string> lines;
  while (auto line = (*process)->lines()->next({}, in(10s))) lines.insert(*line);
  EXPECT_EQ(lines, (std::set<std::string>{"ONE=1", "TWO=two words", "EMPTY="}));
  EXPECT_TRUE((*process)->waitForExit(in(10s)));
  EXPECT_EQ((*process)->terminationStatus(), 0);
  (*process)->stop(false);

  ShChild pwd("pwd", {}, {"", {}, {}, folder, {}, {}});
  EXPECT_EQ(pwd.lines(), (std::vector<std::string>{folder.string()}));
}

TEST(WrapperProcess, InputReachesTheChildAndTheGroupIsRegistered) {
  // The script blocks in its first read, which keeps the child running during the checks below.
  // The second read fails only when closeInput has ended the input, and that prints "eof".
  ShChild child("read line; echo \"got $line\"; read more || echo eof");
  ASSERT_TRUE(child.process);
  EXPECT_TRUE(child.registry->contains(child.process->group().get()));
  EXPECT_TRUE(child.process->group()->ownsGroup());
  // Polled, since a new thread may not carry its name yet when start returns.
  EXPECT_TRUE(eventually([] {
    auto names = test::threadNames();
    return names.contains("quv-cli-out") && names.contains("quv-cli-err") && names.contains("quv-cli-wait");
  }));
  ASSERT_TRUE(child.process->write("hello\n"));
  child.process->closeInput();
  EXPECT_EQ(child.lines(), (std::vector<std::string>{"got hello", "eof"}));
  EXPECT_TRUE(child.process->waitForExit(in(10s)));
}

TEST(WrapperProcess, AMissingProgramGivesTheLaunchErrorAndNoGroup) {
  auto registry = std::make_shared<ChildGroups>();
  auto process = WrapperProcess::start({"/nonexistent/claude", {}, {}, {}, {}, {}}, {.registry = registry});
  ASSERT_FALSE(process);
  EXPECT_EQ(process.error().code, ENOENT);
  EXPECT_TRUE(registry->snapshot().empty());

  // Here the program exists, so the failure can only come from the folder. It too must leave no
  // group behind.
  auto badFolder = WrapperProcess::start({"/bin/sh", {"-c", "true"}, {}, "/nonexistent/folder", {}, {}},
                                         {.registry = registry});
  ASSERT_FALSE(badFolder);
  EXPECT_TRUE(registry->snapshot().empty());
}

TEST(WrapperProcess, StopEscalatesToSIGKILLForTheWholeGroupOneSecondLater) {
  ManualClock clock(ManualClock::Sleeps::wait);
  TimerService timers(clock);
  // An ignored signal stays ignored in the programs a shell starts, so SIGTERM ends neither the
  // shell nor its sleep. The script prints the sleep's pid so that the test can follow both
  // processes.
  ShChild child("trap '' TERM; sleep 100 & echo $!; wait; wait", {.timers = &timers});
  ASSERT_TRUE(child.process);
  auto grandchild = child.process->lines()->next({}, in(10s));
  ASSERT_TRUE(grandchild);
  const pid_t leader = child.process->pid();
  const pid_t sleeper = std::stoi(*grandchild);

  child.process->stop(false);
  // Waits until the stop's timer sleeps on the manual clock. Until the clock is advanced no
  // SIGKILL is due, so the checks in between see both processes alive and the group registered.
  ASSERT_TRUE(clock.waitForSleeps(1));
  EXPECT_FALSE(test::gone(leader, 200ms));  // SIGTERM is ignored
  EXPECT_TRUE(test::processAlive(sleeper));
  EXPECT_TRUE(child.registry->contains(child.process->group().get()));

  clock.advance(1s);
  EXPECT_TRUE(test::gone(leader));
  EXPECT_TRUE(test::gone(sleeper));
  EXPECT_TRUE(eventually([&] { return child.registry->snapshot().empty(); }));
  EXPECT_TRUE(child.process->waitForExit(in(10s)));
  // For a child ended by a signal, the status is the signal's number.
  EXPECT_EQ(child.process->terminationStatus(), SIGKILL);
}

TEST(WrapperProcess, StopAfterTheExitKillsWhatTheChildLeftBehind) {
  // The shell exits at once and leaves its sleep in the group. The wait for the exit therefore
  // returns while a member still runs, and stop must signal the group although its leader is gone.
  ShChild child("sleep 100 & echo $!");
  ASSERT_TRUE(child.process);
  auto grandchild = child.process->lines()->next({}, in(10s));
  ASSERT_TRUE(grandchild);
  ASSERT_TRUE(child.process->waitForExit(in(10s)));
  const pid_t sleeper = std::stoi(*grandchild);
  EXPECT_TRUE(test::processAlive(sleeper));
  child.process->stop(false);
  EXPECT_TRUE(test::gone(sleeper));
  EXPECT_TRUE(child.registry->snapshot().empty());
}

TEST(WrapperProcess, WritesAreRefusedOnceTheChildIsGoneOrItsInputClosed) {
  ShChild exited("exit 0");
  ASSERT_TRUE(exited.process);
  ASSERT_TRUE(exited.process->waitForExit(in(10s)));
  EXPECT_EQ(exited.process->write("x\n").error().description, "the CLI is not running");

  ShChild closed("sleep 100");
  ASSERT_TRUE(closed.process);
  // Closing twice is allowed, and a later write gets the same answer as one to a child that has
  // exited.
  closed.process->closeInput();
  closed.process->closeInput();
  EXPECT_EQ(closed.process->write("x\n").error().description, "the CLI is not running");
}

TEST(WrapperProcess, AChildThatDoesNotReadIsStoppedAfterTheWriteWait) {
  ShChild child("exec sleep 100");
  ASSERT_TRUE(child.process);
  child.process->setWriteWait(1.5);
  const auto start = std::chrono::steady_clock::now();
  // 1 MiB is more than a pipe holds by default on Linux (64 KiB), so the write blocks with part of
  // the text unsent.
  auto written = child.process->write(std::string(1 << 20, 'x'));
  const auto took = test::since(start);
  ASSERT_FALSE(written);
  // The message gives whole seconds: a wait of 1.5 reads "1s".
  EXPECT_EQ(written.error().description, "the CLI did not read its input for 1s; the session was ended");
  EXPECT_GE(took, 1400ms);
  EXPECT_LT(took, 5s);
  EXPECT_TRUE(child.process->waitForExit(in(10s)));  // SIGTERM ends sleep
}

TEST(WrapperProcess, TheWaitForAnotherWriteCountsAgainstTheWriteWait) {
  ShChild child("exec sleep 100");
  ASSERT_TRUE(child.process);
  child.process->setWriteWait(1.5);
  const auto start = std::chrono::steady_clock::now();
  auto first = std::async(std::launch::async, [&] { return child.process->write(std::string(1 << 20, 'a')); });
  auto second = std::async(std::launch::async, [&] { return child.process->write(std::string(1 << 20, 'b')); });
  // One write fills the pipe while the other waits its turn. Which of them runs out of time first
  // is open, and the loser may instead find the child gone or the pipe broken, so each of the
  // three endings is accepted.
  const std::set<std::string> endings{"the CLI did not read its input for 1s; the session was ended",
                                      "the CLI is not running", "could not write to the CLI: Broken pipe"};
  for (auto* write : {&first, &second}) {
    auto result = write->get();
    ASSERT_FALSE(result);
    EXPECT_TRUE(endings.contains(result.error().description)) << result.error().description;
  }
  // Two waits of 1.5 s in a row would take 3 s; counted together they end well within 2.5 s.
  EXPECT_LT(test::since(start), 2500ms);  // not one write wait after the other
}

TEST(WrapperProcess, AWriteToAClosedInputFailsAndStopsTheChild) {
  ShChild child("exec 0<&-; exec sleep 100");
  ASSERT_TRUE(child.process);
  // The child closes its input right away; a write then meets a pipe without a reader.
  std::expected<void, WrapperError> written;
  // A default std::expected<void, …> holds success, so the loop starts. Writes made before the
  // shell has closed its input can still succeed, hence up to 500 tries 10 ms apart.
  for (int i = 0; i < 500 && written; ++i) {
    written = child.process->write("x\n");
    if (written) sleepFor(10ms, {});
  }
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().description, "could not write to the CLI: Broken pipe");
  EXPECT_TRUE(child.process->waitForExit(in(10s)));
}

TEST(WrapperProcess, StandardErrorKeepsItsTrimmedTail) {
  ShChild noisy("i=0; while [ $i -lt 500 ]; do printf '%09d\\n' $i >&2; i=$((i+1)); done");
  ASSERT_TRUE(noisy.process);
  EXPECT_TRUE(noisy.lines().empty());
  std::string all;
  for (int i = 0; i < 500; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "%09d\n", i);
    all += line;
  }
  ASSERT_EQ(all.size(), 5000u);
  std::string tail = all.substr(all.size() - 4096);
  EXPECT_EQ(noisy.process->stderrText(), tail.substr(0, tail.size() - 1));

  ShChild oops("printf '\\n  oops \\n' >&2");
  ASSERT_TRUE(oops.process);
  EXPECT_TRUE(oops.lines().empty());
  EXPECT_EQ(oops.process->stderrText(), "oops");

  ShChild quiet("true");
  ASSERT_TRUE(quiet.process);
  EXPECT_TRUE(quiet.lines().empty());
  EXPECT_EQ(quiet.process->stderrText(), "");
}

// A child's last complaint is read as soon as it has exited, before its standard output ends: here a
// leftover descendant keeps standard output open, and each of many children is asked at once.
TEST(WrapperProcess, TheComplaintOfAChildThatHasExitedIsNeverMissed) {
  for (int run = 0; run < 40; ++run) {
    // The leftover sleep sends its own standard error to /dev/null, so that stream ends with the
    // shell, while standard output stays open for up to 5 s. Waiting for the end of the output
    // would delay the answer.
    ShChild child("(exec sleep 5 2>/dev/null &); echo complaint >&2; exit 1");
    ASSERT_TRUE(child.process);
    ASSERT_TRUE(child.process->waitForExit(in(10s)));
    EXPECT_EQ(child.process->stderrText(), "complaint") << run;
  }
}

TEST(WrapperProcess, RawOutputGoesToTheHookAndNeverToTheLines) {
  std::mutex lock;
  std::string raw;
  std::atomic<bool> ended = false;
  std::string rawAtEnd;
  WrapperLaunch launch;
  launch.raw = [&](std::string_view chunk) {
    std::lock_guard guard(lock);
    raw.append(chunk);
  };
  // Copies what had arrived when the end was reported. Comparing this copy, and not `raw`, shows
  // that every chunk came before the end.
  launch.rawEnd = [&] {
    std::lock_guard guard(lock);
    rawAtEnd = raw;
    ended = true;
  };
  // Declared after the locals the hooks refer to, so it is destroyed, and the child stopped,
  // before they go.
  ShChild child("printf 'a\\nb'; printf '\\nc\\n'", {}, launch);
  ASSERT_TRUE(child.process);
  EXPECT_EQ(child.process->lines()->next({}, in(10s)), std::nullopt);
  for (int i = 0; i < 1000 && !ended; ++i) sleepFor(5ms, {});
  ASSERT_TRUE(ended);
  std::lock_guard guard(lock);
  EXPECT_EQ(rawAtEnd, "a\nb\nc\n");
}

}  // namespace
}  // namespace quv
