/*
 * Checks the life of a single child process: start, registration of its group, wait, stop and exit
 * status. The fixture supplies a registry and a short grace, and started() hands back a running
 * ProcessRun on which a test calls wait(), stop() or checkExit(). Stopping sends SIGTERM first and
 * SIGKILL after the grace, so the tests with traps measure times and look at the descendants.
 * Scripts write their pids to files, which tells the test that a trap is set before its clock
 * starts. The last test examines what a child inherits.
 */
#include "engine/proc/process_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <thread>

#include "engine/base/files.h"
#include "proc_test_util.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
using test::since;

ProcessSpec bash(std::string script) {
  ProcessSpec spec;
  spec.argv = {"/bin/bash", "-c", std::move(script)};
  return spec;
}

// Polls for up to 3 seconds, since the script runs at its own pace. Requiring the final line feed
// guards against a half-written file, where "12" could be read from what will become "1234".
pid_t readPid(const test::TempDir& dir, const char* name) {
  auto deadline = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < deadline) {
    auto text = files::readRegularFile(dir.path() / name);
    pid_t pid = 0;
    if (text && !text->empty() && text->back() == '\n' &&
        std::from_chars(text->data(), text->data() + text->size(), pid).ec == std::errc{}) {
      return pid;
    }
    quv::sleepFor(10ms, {});
  }
  ADD_FAILURE() << "no pid in " << name;
  return -1;
}

// The registry belongs to the fixture, so it outlives the runs that the test bodies hold and that
// point to it.
class ProcessRunTest : public ::testing::Test {
 protected:
  ChildGroups registry;
  ProcessRun::Options options() {
    ProcessRun::Options o;
    o.killGrace = 300ms;
    o.registry = &registry;
    return o;
  }
  // A failed start is recorded without ending the test, and the run is returned in either case.
  std::shared_ptr<ProcessRun> started(ProcessSpec spec) {
    auto run = ProcessRun::make(std::move(spec), options());
    auto ok = run->start();
    EXPECT_TRUE(ok.has_value()) << (ok ? "" : ok.error().describe());
    return run;
  }
};

TEST_F(ProcessRunTest, ReportsExitStatusOrSignalNumber) {
  // A signal gives its bare number, 15 for SIGTERM, not the 143 (128 + 15) that a shell would
  // report.
  struct Case {
    const char* script;
    int status;
  } cases[] = {{"true", 0}, {"exit 3", 3}, {"kill -TERM $$", SIGTERM}, {"kill -KILL $$", SIGKILL}};
  for (const auto& c : cases) {
    auto run = started(bash(c.script));
    EXPECT_EQ(run->wait(10s), CommandOutcome{outcome::Exited{c.status}}) << c.script;
  }
}

TEST_F(ProcessRunTest, GroupIsRegisteredWhileRunningAndRemovedAtExit) {
  auto run = started(bash("sleep 0.3"));
  // Holding the group keeps its address valid, so it can still be looked up after the run has
  // ended.
  auto group = run->group();
  ASSERT_TRUE(group);
  EXPECT_TRUE(group->ownsGroup());
  EXPECT_TRUE(registry.contains(group.get()));
  EXPECT_EQ(run->wait(10s), CommandOutcome{outcome::Exited{0}});
  EXPECT_FALSE(registry.contains(group.get()));
}

// A caller's own poll loop: the exit descriptor turns readable at the end, checkExit reaps once and then keeps
// giving the status; the registry lets go of the group.
TEST_F(ProcessRunTest, ExitSeenWithoutWaiting) {
  // Before start() there is neither a status nor a descriptor, and asking for them is allowed.
  auto unstarted = ProcessRun::make(bash("true"), options());
  EXPECT_EQ(unstarted->checkExit(), std::nullopt);
  EXPECT_EQ(unstarted->exitFd(), -1);
  auto run = started(bash("exec sleep 30"));
  auto group = run->group();
  EXPECT_EQ(run->checkExit(), std::nullopt);
  ASSERT_GE(run->exitFd(), 0);
  pollfd end = {run->exitFd(), POLLIN, 0};
  // A time-out of 0 only looks: the descriptor must not be readable while the program runs.
  EXPECT_EQ(::poll(&end, 1, 0), 0);
  run->stop(outcome::Cancelled{});
  EXPECT_EQ(::poll(&end, 1, 5000), 1);
  EXPECT_EQ(run->checkExit(), SIGTERM);
  // The child can be reaped only once, so the second answer has to come from the stored status.
  EXPECT_EQ(run->checkExit(), SIGTERM);
  EXPECT_FALSE(registry.contains(group.get()));
  // checkExit() gives the raw signal, while wait() puts the reason for the stop first, even though
  // the child is already reaped.
  EXPECT_EQ(run->wait(1s), CommandOutcome{outcome::Cancelled{}});
}

TEST_F(ProcessRunTest, ProgramThatCannotStartFailsAndRegistersNothing) {
  ProcessSpec missing;
  missing.argv = {"/nonexistent/program"};
  ProcessSpec badFolder = bash("true");
  badFolder.cwd = "/nonexistent/folder";
  // A missing program and a missing folder both come back as an error from start(), not as a child
  // that exits with a failure.
  for (auto* spec : {&missing, &badFolder}) {
    auto run = ProcessRun::make(*spec, options());
    auto result = run->start();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().describe(), "No such file or directory");
    EXPECT_TRUE(registry.snapshot().empty());
  }
}

TEST_F(ProcessRunTest, CommandIgnoringTermIsKilledAfterTheGraceWithItsGrandchildren) {
  test::TempDir dir;
  // An ignored signal stays ignored across fork and exec, so both sleeps ignore SIGTERM as the
  // shell does and only SIGKILL ends them.
  auto spec = bash("trap '' TERM; sleep 30 & echo $! > grandchild; sleep 30");
  spec.cwd = dir.path();
  auto run = started(spec);
  pid_t grandchild = readPid(dir, "grandchild");
  auto start = std::chrono::steady_clock::now();
  auto outcome = run->wait(100ms);
  auto took = since(start);
  EXPECT_EQ(outcome, CommandOutcome{outcome::TimedOut{}});
  // 100 ms of time-out plus 300 ms of grace make 400 ms; the bound leaves 20 ms of slack.
  EXPECT_GE(took, 380ms);  // the time-out, then the grace
  EXPECT_LT(took, 3s);
  EXPECT_TRUE(test::gone(grandchild));
}

TEST_F(ProcessRunTest, DescendantsIgnoringTermDieAfterTheGraceEvenWhenTheShellEnded) {
  test::TempDir dir;
  // The inner shell writes its pid only once its trap is set.
  auto spec = bash("bash -c \"trap '' TERM; echo \\$\\$ > trapped; sleep 30\" & wait");
  spec.cwd = dir.path();
  auto run = started(spec);
  // The escaped $$ is expanded by the inner shell, so this is the pid of the process that ignores
  // SIGTERM, not that of the outer shell.
  pid_t grandchild = readPid(dir, "trapped");
  EXPECT_EQ(run->wait(50ms), CommandOutcome{outcome::TimedOut{}});
  // The outer shell has no trap and dies at once, so wait() returns well within the 300 ms grace.
  // This check relies on running before the grace is over.
  EXPECT_TRUE(test::processAlive(grandchild));  // ignored the SIGTERM that ended the shell
  EXPECT_TRUE(test::gone(grandchild, 2000ms));
}

TEST_F(ProcessRunTest, DefaultGraceIsTwoSeconds) {
  test::TempDir dir;
  auto spec = bash("trap '' TERM; echo $$ > ready; sleep 30");
  spec.cwd = dir.path();
  // Empty options leave the grace at its default; the fixture's 300 ms would hide it.
  auto run = ProcessRun::make(spec, {});
  ASSERT_TRUE(run->start());
  // Only the waiting matters here: a SIGTERM that came before the trap was set would end the shell
  // without any grace.
  readPid(dir, "ready");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run->wait(1ms), CommandOutcome{outcome::TimedOut{}});
  EXPECT_GE(since(start), 1900ms);
  EXPECT_LT(since(start), 3500ms);
}

TEST_F(ProcessRunTest, TinyTimeOutStopsAFastCommandAtOnce) {
  auto run = started(bash("sleep 5"));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(run->wait(1ms), CommandOutcome{outcome::TimedOut{}});
  // Nothing ignores SIGTERM here, so the wait must end with the child and not run on to the
  // command's 5 seconds.
  EXPECT_LT(since(start), 1s);
}

TEST_F(ProcessRunTest, CancellationDuringAndBeforeTheWait) {
  {
    auto run = started(bash("sleep 30"));
    std::stop_source source;
    std::jthread canceller([&] {
      quv::sleepFor(100ms, {});
      source.request_stop();
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run->wait(30s, source.get_token()), CommandOutcome{outcome::Cancelled{}});
    EXPECT_LT(since(start), 2s);
  }
  {
    auto run = started(bash("sleep 30"));
    std::stop_source source;
    // The token is already stopped when wait() gets it, so no later event will announce the stop
    // and the state itself has to be noticed.
    source.request_stop();
    EXPECT_EQ(run->wait(30s, source.get_token()), CommandOutcome{outcome::Cancelled{}});
  }
}

TEST_F(ProcessRunTest, FirstStopReasonWins) {
  auto run = started(bash("sleep 30"));
  run->stop(outcome::TimedOut{});
  run->stop(outcome::Cancelled{});
  std::stop_source source;
  source.request_stop();
  // Three reasons compete: the time-out given first, a second stop() and a stopped token. The
  // first one is reported.
  EXPECT_EQ(run->wait(30s, source.get_token()), CommandOutcome{outcome::TimedOut{}});
}

TEST_F(ProcessRunTest, CancellingAfterTheEndChangesNothing) {
  auto run = started(bash("exit 4"));
  EXPECT_TRUE(test::gone(run->pid()));  // a zombie by now
  std::stop_source source;
  source.request_stop();
  // The child ended before anyone asked for a stop, so its real status counts although the token
  // is already stopped.
  EXPECT_EQ(run->wait(30s, source.get_token()), CommandOutcome{outcome::Exited{4}});
  run->stop(outcome::Cancelled{});
  EXPECT_TRUE(run->exited());
}

TEST_F(ProcessRunTest, ChildGetsOnlyStandardStreamsDefaultSignalsAndNoMask) {
  test::TempDir dir;
  // Without the flag a plain fork and exec would pass this descriptor on, so its absence in the
  // child shows that the spawn closes it.
  int leaked = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC on purpose
  ASSERT_GE(leaked, 0);
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR1);
  // The signal mask and ignored signals normally pass through exec. Setting both here makes the
  // child's clean state a result of the spawn, not of chance.
  pthread_sigmask(SIG_BLOCK, &block, &old);
  struct sigaction ignore{}, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR2, &ignore, &previous);

  auto out = files::openNoFollow(dir.path() / "status", O_WRONLY | O_CREAT | O_EXCL);
  ASSERT_TRUE(out);
  ProcessSpec status;
  status.argv = {"/bin/cat", "/proc/self/status"};
  status.stdoutFd = out->get();
  auto statusRun = started(status);
  ProcessSpec fd;
  // The path names the descriptor inside cat itself, so cat fails with status 1 if it was not
  // inherited.
  fd.argv = {"/bin/cat", "/proc/self/fdinfo/" + std::to_string(leaked)};
  auto fdRun = started(fd);

  // Both children have started by now, so the test process can have its own signal settings back
  // before later tests run.
  sigaction(SIGUSR2, &previous, nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(leaked);

  EXPECT_EQ(statusRun->wait(10s), CommandOutcome{outcome::Exited{0}});
  EXPECT_EQ(fdRun->wait(10s), CommandOutcome{outcome::Exited{1}});  // the descriptor is not there
  // The file is read only after cat has exited, when all of its output is there.
  std::string text = dir.read("status");
  EXPECT_NE(text.find("\nSigBlk:\t0000000000000000\n"), std::string::npos) << text;
  // The label takes 9 characters including the line feed and tab, and the mask after it is 16 hex
  // digits. Signal n is bit n - 1, so 32 and 33 are bits 31 and 32, together 0x180000000.
  auto at = text.find("\nSigIgn:\t");
  ASSERT_NE(at, std::string::npos);
  // glibc keeps its two internal signals (32 and 33) ignored across posix_spawn; every other one is default.
  std::uint64_t ignored = std::stoull(text.substr(at + 9, 16), nullptr, 16);
  EXPECT_EQ(ignored & ~std::uint64_t{0x180000000}, 0u) << text;
}

}  // namespace
}  // namespace quv
