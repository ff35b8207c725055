// Programs on a real pseudo-terminal.
#include "app/terminal/pty_process.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/model/runtime/main_timers.h"
#include "engine/base/clock.h"
#include "process_state.h"
#include "support/app/event_loop.h"

namespace quv::app {
namespace {

using namespace std::chrono_literals;
using test_proc::processState;

TEST(PtyProcess, OutputWrittenJustBeforeTheExitArrivesBeforeTheEnd) {
  for (int round = 0; round < 5; ++round) {
    PtyProcess process;
    std::string output;
    std::optional<std::size_t> atEnd;
    process.onOutput = [&](std::string_view bytes) { output.append(bytes); };
    // Records how much had arrived when the end was reported, which is what tells the right order
    // from the wrong one.
    process.onEnd = [&](const PtyEnd&) { atEnd = output.size(); };
    PtySpec spec;
    spec.program = "/bin/bash";
    // Turning off output processing keeps the terminal from altering bytes, so the count is exact:
    // 300000 + 3 = 300003.
    spec.arguments = {"-c", "stty -opost; head -c 300000 /dev/zero | tr '\\0' x; printf END; exit 7"};
    ASSERT_TRUE(process.start(spec));
    ASSERT_TRUE(test::pumpUntil([&] { return atEnd.has_value(); }, 60s));
    EXPECT_EQ(*atEnd, 300003u);
    EXPECT_TRUE(output.ends_with("xEND"));
    EXPECT_EQ(process.end()->exitCode, 7);
  }
}

TEST(PtyProcess, KeptZombieIsReapedOnRelease) {
  ChildGroups registry;
  PtyProcess process({.registry = &registry, .keepZombie = true});
  PtySpec spec;
  spec.program = "/bin/true";
  ASSERT_TRUE(process.start(spec));
  ASSERT_TRUE(test::pumpUntil([&] { return process.ended(); }, 60s));
  // Reading /proc by pid is sound here, because a zombie keeps its pid from being reused until it
  // is reaped.
  EXPECT_NE(processState(process.pid()).find("zombie"), std::string::npos);
  EXPECT_EQ(registry.snapshot().size(), 1u);
  process.release();
  EXPECT_TRUE(registry.snapshot().empty());
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(process.pid())));
}

TEST(PtyProcess, TerminateKillsWhatIgnoresTheHangUpAfterTheDelay) {
  ManualClock clock(ManualClock::Sleeps::wait);
  MainTimers timers(clock);
  QObject context;
  PtyProcess process({.timers = &timers});
  PtySpec spec;
  spec.program = "/bin/bash";
  // An ignored signal stays ignored in child processes, so the hang-up ends neither the loop nor
  // its sleeps.
  spec.arguments = {"-c", "trap '' HUP; echo READY; while :; do sleep 0.2; done"};
  std::string output;
  process.onOutput = [&](std::string_view bytes) { output.append(bytes); };
  ASSERT_TRUE(process.start(spec));
  ASSERT_TRUE(test::pumpUntil([&] { return output.find("READY") != std::string::npos; }, 60s));
  process.terminate();
  test::pumpTurns(20);
  EXPECT_TRUE(process.running());
  // Reaches the delay exactly, without any real waiting.
  clock.advance(PtyProcess::killDelay);
  ASSERT_TRUE(test::pumpUntil([&] { return process.ended(); }, 60s));
  EXPECT_EQ(process.end()->signal, SIGKILL);
}

// A job in a process group of its own within the terminal's session, which ignores the hang-up, is gone
// after terminate() although the shell ended on the hang-up long before the kill.
TEST(PtyProcess, TerminateEndsEveryGroupOfTheSessionAfterTheShellEnded) {
  ManualClock clock(ManualClock::Sleeps::wait);
  MainTimers timers(clock);
  PtyProcess process({.timers = &timers});
  PtySpec spec;
  spec.program = "/bin/bash";
  // set -m gives the background job its own process group. exec turns the subshell into sleep
  // under the same pid, so $! names it, and the ignored hang-up survives the exec. The final wait
  // keeps the shell alive until terminate().
  spec.arguments = {"-c", "set -m; (trap '' HUP; exec sleep 1000) & echo \"JOB=$! \"; wait"};
  std::string output;
  process.onOutput = [&](std::string_view bytes) { output.append(bytes); };
  ASSERT_TRUE(process.start(spec));
  // The space after the number shows that all its digits have arrived; output may come in pieces.
  ASSERT_TRUE(test::pumpUntil([&] { return output.find(" ") != std::string::npos && output.find("JOB=") == 0; }, 60s))
      << output;
  // Skips the four characters of "JOB=", and stoi stops at the space, so "JOB=4321 " gives 4321.
  const pid_t job = std::stoi(output.substr(4));
  ASSERT_NE(::getpgid(job), process.pid()) << "the job is in a group of its own";
  ASSERT_EQ(::getsid(job), process.pid()) << "and in the terminal's session";
  process.terminate();
  ASSERT_TRUE(test::pumpUntil([&] { return process.ended(); }, 60s));
  // The clock has not moved yet, so the shell fell to the hang-up alone while the job lives on.
  EXPECT_EQ(process.end()->signal, SIGHUP);
  EXPECT_FALSE(processState(job).empty()) << "the job ignores the hang-up";
  // The delayed kill has to fire even though the process object has already reported its end.
  clock.advance(PtyProcess::killDelay);
  test::pumpTurns(5);
  EXPECT_TRUE(test_proc::processGone(job));
}

}  // namespace
}  // namespace quv::app
