/*
 * Runs real shell commands through PipeCommandRunner and checks the output text, the outcome and
 * the count of dropped characters. A test builds a runner with shortened delays, passes it a
 * request and examines the result that run() returns once the command has ended or been stopped.
 * The cases cover the environment and folder a command gets, leftovers that still hold the pipe,
 * time-outs, cancellation, endless output and the memory limit.
 */
#include "engine/proc/pipe_command_runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <thread>
#include <vector>

#include "engine/base/text.h"
#include "engine/proc/memory_guard.h"
#include "engine/proc/process_spawn.h"
#include "proc_test_util.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::since;

// A short grace and a quick memory check keep the tests fast and catch a growing process early.
PipeCommandRunner::Options fast() {
  PipeCommandRunner::Options o;
  o.killGrace = 300ms;
  o.guardInterval = 50ms;
  return o;
}

// The 20-second default is a backstop against a hang; tests about time-outs pass their own value.
CommandRequest request(std::string command, std::chrono::nanoseconds timeout = 20s) {
  CommandRequest r;
  r.command = std::move(command);
  r.cwd = "/";
  r.timeout = timeout;
  return r;
}

TEST(PipeCommandRunnerTest, OutputAndOutcome) {
  PipeCommandRunner runner("/bin/bash", std::nullopt, fast());
  struct Case {
    const char* command;
    std::string output;
    CommandOutcome outcome;
  } cases[] = {
      {"echo out; echo err >&2; echo out2", "out\nerr\nout2\n", outcome::Exited{0}},
      {"echo only-err >&2; exit 7", "only-err\n", outcome::Exited{7}},
      {"printf 'a\\xffb\\xe2\\x82'", "a\uFFFDb\uFFFD", outcome::Exited{0}},
      {"cat; echo end", "end\n", outcome::Exited{0}},  // standard input is empty
      {"printf %s \"$GIT_PAGER\"", "cat", outcome::Exited{0}},  // the git-safe environment
  };
  for (const auto& c : cases) {
    // Both streams end up in one text in the order written, so "err" stands between the two lines
    // of standard output. Bytes that are not valid UTF-8 come back as U+FFFD, one for the stray
    // \xff and one for the cut \xe2\x82.
    auto result = runner.run(request(c.command), {});
    EXPECT_EQ(result.output, c.output) << c.command;
    EXPECT_EQ(result.outcome, c.outcome) << c.command;
    EXPECT_EQ(result.omittedCharacters, 0u);
  }
}

// The agent's commands get none of this system's keys, the Codex CLI's among them.
TEST(PipeCommandRunnerTest, CommandsGetNoneOfThisSystemsKeys) {
  // Holding the settings here keeps all the variables in place until the command has run.
  std::vector<std::unique_ptr<test::ScopedEnv>> keys;
  for (std::string_view name : ownKeyVariables) {
    keys.push_back(std::make_unique<test::ScopedEnv>(name.data(), "own-key-value"));  // literals: end in NUL
  }
  const test::ScopedEnv other("QUV_TEST_OTHER", "kept");
  PipeCommandRunner runner("/bin/bash", std::nullopt, fast());
  const std::string seen = runner.run(request("/usr/bin/env"), {}).output;
  EXPECT_EQ(seen.find("own-key-value"), std::string::npos) << seen;
  // Shows that env did print its environment; without this, empty output would pass the check
  // above.
  EXPECT_NE(seen.find("QUV_TEST_OTHER=kept\n"), std::string::npos) << seen;
}

TEST(PipeCommandRunnerTest, RunsInTheGivenFolder) {
  test::TempDir dir;
  PipeCommandRunner runner("/bin/bash", std::nullopt, fast());
  auto r = request("pwd");
  r.cwd = dir.path();
  EXPECT_EQ(runner.run(r, {}).output, dir.path().string() + "\n");
}

TEST(PipeCommandRunnerTest, ShellThatCannotStartGivesTheMessageAndNoOutput) {
  PipeCommandRunner runner("/nonexistent/bash", std::nullopt, fast());
  auto result = runner.run(request("echo hi"), {});
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.outcome,
            CommandOutcome{outcome::FailedToStart{"cannot start /nonexistent/bash: No such file or directory"}});
}

TEST(PipeCommandRunnerTest, BackgroundedChildrenDoNotHoldTheWait) {
  PipeCommandRunner runner("/bin/bash", std::nullopt, fast());
  auto start = std::chrono::steady_clock::now();
  // The sleeper inherits the output pipe and keeps it open for 100 seconds, so waiting for end of
  // file instead of the shell's exit would break the limit of 3 seconds.
  auto quiet = runner.run(request("sleep 100 & echo $!"), {});
  EXPECT_LT(since(start), 3s);
  EXPECT_EQ(quiet.outcome, CommandOutcome{outcome::Exited{0}});
  pid_t sleeper = std::stoi(quiet.output);
  EXPECT_TRUE(test::processAlive(sleeper));  // a command's leftovers are not stopped when it ends normally
  ::kill(sleeper, SIGKILL);

  // One that keeps writing into the output: reading stops shortly after the shell ended.
  start = std::chrono::steady_clock::now();
  auto noisy = runner.run(request("yes & echo started >&2"), {});
  EXPECT_LT(since(start), 3s);
  EXPECT_EQ(noisy.outcome, CommandOutcome{outcome::Exited{0}});
}

TEST(PipeCommandRunnerTest, TimeOutAndCancellationKeepTheOutputSoFar) {
  PipeCommandRunner runner("/bin/bash", std::nullopt, fast());
  auto timed = runner.run(request("echo before; sleep 30", 200ms), {});
  EXPECT_EQ(timed.outcome, CommandOutcome{outcome::TimedOut{}});
  EXPECT_EQ(timed.output, "before\n");

  std::stop_source source;
  // The delay gives the command time to print before the stop. The thread is declared after the
  // source it uses, so it is joined before the source is destroyed.
  std::jthread canceller([&] {
    quv::sleepFor(200ms, {});
    source.request_stop();
  });
  auto cancelled = runner.run(request("echo before; sleep 30"), source.get_token());
  EXPECT_EQ(cancelled.outcome, CommandOutcome{outcome::Cancelled{}});
  EXPECT_EQ(cancelled.output, "before\n");
}

TEST(PipeCommandRunnerTest, EndlessOutputIsBoundedAndCounted) {
  PipeCommandRunner runner("/bin/bash", std::nullopt, fast());
  // 20,000,000 characters ("y" and a line feed by turns), of which the first 30,000 are kept.
  auto counted = runner.run(request("yes | head -c 20000000"), {});
  EXPECT_EQ(counted.outcome, CommandOutcome{outcome::Exited{0}});
  EXPECT_EQ(text::graphemeCount(counted.output), 30'000u);
  // 19,970,000 characters are dropped, yet each of them is counted.
  EXPECT_EQ(counted.omittedCharacters, 20'000'000u - 30'000u);

  auto endless = runner.run(request("yes", 1s), {});
  EXPECT_EQ(endless.outcome, CommandOutcome{outcome::TimedOut{}});
  // The output is plain ASCII without CR, so bytes and characters are the same number here.
  EXPECT_EQ(endless.output.size(), 30'000u);
  EXPECT_GT(endless.omittedCharacters, 1'000'000u);
}

TEST(PipeCommandRunnerTest, MemoryHogIsKilledWithTheNotice) {
  // This is 67,108,864 bytes. The notice takes the limit for half of the machine's memory and so
  // speaks of 128 MB below.
  const std::uint64_t limit = 64u << 20;
  PipeCommandRunner runner("/bin/bash", limit, fast());
  // tail keeps a line without end in memory.
  auto result = runner.run(request("echo start; head -c 1000000000 /dev/zero | tail -n 1 | wc -c"), {});
  // An end by signal is reported with the signal's number as the status, the same form as an exit
  // code.
  EXPECT_EQ(result.outcome, CommandOutcome{outcome::Exited{SIGKILL}});
  std::string prefix = "start\n[killed by quv: the command used ";
  // The text printed before the kill survives, with one line feed before the notice. The amount
  // used depends on when the guard looked, so the check steps over it.
  ASSERT_EQ(result.output.substr(0, prefix.size()), prefix) << result.output;
  EXPECT_NE(result.output.find("of memory, over half of this machine's (128 MB) \u2014 it would have run"),
            std::string::npos)
      << result.output;
}

}  // namespace
}  // namespace quv
