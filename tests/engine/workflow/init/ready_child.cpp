/*
 * Runs a writer program as a child process, holds it at its "ready" line, then has it die partway
 * through its write and hands the folder it leaves to the caller's checks. Every run of
 * killWhileWriting goes through once(), which owns a fresh folder and calls back while that folder
 * still exists. A first run measures the write, a second stage walks the kill points one by one to
 * count them, and only then do several threads share a job list. A pid from startReadyChild has to
 * go to waitForChild once, or the child stays a zombie.
 */
#include "ready_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace quv::workflow::test {

std::optional<pid_t> startReadyChild(const char* program, const std::filesystem::path& dir,
                                     std::optional<long> killPoint) {
  // These strings own the bytes that argv points into, so they have to live until the spawn call
  // returns.
  const std::string folder = dir.string();
  const std::string point = killPoint ? std::to_string(*killPoint) : std::string();
  // Without a kill point the third entry is null and ends the list early, so the child sees argc
  // 2; with point 7 it sees argc 3 and "7".
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(folder.c_str()),
                  killPoint ? const_cast<char*>(point.c_str()) : nullptr, nullptr};
  int pipeFds[2];
  // Several threads spawn at once. Without close-on-exec, another thread's child could inherit
  // this write end, and the read below would not see end of file if this child died early. The
  // copy made on standard output does not carry the flag, so the child keeps that one.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  char ready[6];
  std::size_t got = 0;
  // Six bytes are "ready" and its newline, and a read may bring fewer, so they are gathered. End
  // of file also ends the wait: the pid is still returned, and the wait status tells how the child
  // ended.
  while (spawned == 0 && got < sizeof ready) {
    const ssize_t n = ::read(pipeFds[0], ready + got, sizeof ready - got);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  ::close(pipeFds[0]);
  if (spawned != 0) return std::nullopt;
  return pid;
}

int waitForChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::vector<std::string> leftoversAfterOneMoreRun(const char* program, const std::filesystem::path& dir) {
  const auto pid = startReadyChild(program, dir);
  // A list that is not empty makes a caller that expects no leftovers fail, instead of passing
  // without a run.
  if (!pid) return {"(the program did not start)"};
  waitForChild(*pid);
  return leftoversIn(dir);
}

std::vector<std::string> leftoversIn(const std::filesystem::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    for (const char* prefix : {".quv-init-", ".quv-bootstrap-", ".quv-record-", ".quv-seal-"}) {
      if (name.starts_with(prefix)) found.push_back(entry.path().lexically_relative(dir).string());
    }
  }
  return found;
}

namespace {

// The runs that go at once after the kill points are known.
constexpr int kWorkers = 4;

struct Outcome {
  // The raw value from waitpid, to be read with the W macros, not an exit code.
  int status = 0;
  std::chrono::microseconds took{0};  // from "ready" to its end
};

// One run in a fresh folder prepared by `prepare`, given to `look` before the folder goes.
void once(const char* program, std::optional<long> killPoint, std::optional<std::chrono::microseconds> killAfter,
          const std::function<void(const std::filesystem::path&)>& prepare,
          const std::function<void(const std::filesystem::path&, const Outcome&)>& look) {
  quv::test::TempDir dir;
  prepare(dir.path());
  const auto pid = startReadyChild(program, dir.path(), killPoint);
  // A failed assertion leaves only this function, which is why killWhileWriting asks for fatal
  // failures after its calls.
  ASSERT_TRUE(pid) << program;
  const auto start = std::chrono::steady_clock::now();
  // The child may already have ended by itself. It has not been waited for yet, so its pid cannot
  // have passed to another process and the signal does no harm.
  if (killAfter) {
    std::this_thread::sleep_for(*killAfter);
    ::kill(*pid, SIGKILL);
  }
  Outcome outcome;
  outcome.status = waitForChild(*pid);
  outcome.took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  look(dir.path(), outcome);
}

bool killed(const Outcome& outcome) { return WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGKILL; }
bool endedWell(const Outcome& outcome) { return WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0; }

}  // namespace

int killWhileWriting(const char* program, KillRuns runs, const std::function<void(const std::filesystem::path&)>& prepare,
                     const std::function<void(const std::filesystem::path&)>& whole,
                     const std::function<void(const std::filesystem::path&, int run)>& judge) {
  std::chrono::microseconds took{0};
  once(program, std::nullopt, std::nullopt, prepare, [&](const std::filesystem::path& dir, const Outcome& outcome) {
    ASSERT_TRUE(endedWell(outcome)) << "status " << outcome.status;
    took = outcome.took;
    whole(dir);
  });
  if (::testing::Test::HasFatalFailure()) return 0;
  std::atomic<int> run = 0;
  std::atomic<int> kills = 0;
  // The kill points in order until the first that lets the program end, which tells how many there are.
  long points = 0;
  constexpr long kMostPoints = 1000;
  for (bool ended = false; !ended; ++points) {
    // Bounds the search for a program that dies at every point it is given.
    if (points == kMostPoints) {
      ADD_FAILURE() << "no kill point let the program end";
      return kills;
    }
    SCOPED_TRACE("kill point " + std::to_string(points));
    once(program, points, std::nullopt, prepare, [&](const std::filesystem::path& dir, const Outcome& outcome) {
      if (killed(outcome)) {
        ++kills;
        judge(dir, run++);
        return;
      }
      ended = true;
      EXPECT_TRUE(endedWell(outcome)) << "status " << outcome.status;
      whole(dir);
    });
    if (::testing::Test::HasFatalFailure()) return kills;
  }
  // The loop also counted the point that let the program end. With 3 steps, points 0 to 5 kill and
  // 6 does not; the loop leaves 7, and this makes it 6.
  --points;
  // Also keeps the remainder below from dividing by zero.
  if (points < 2) {
    ADD_FAILURE() << "the program has " << points << " kill points";
    return kills;
  }
  // The rest, a few runs at once: the chosen points in turn, then the random delays.
  struct Job {
    std::optional<long> point;
    std::optional<std::chrono::microseconds> delay;
  };
  std::vector<Job> jobs;
  // The first round counts towards the chosen runs: with 6 points and 200 wanted, i goes from 6 to
  // 199 and starts again at point 0.
  for (int i = kills; i < runs.chosen; ++i) jobs.push_back({i % points, std::nullopt});
  std::mt19937 random(197);
  // Reaches a fifth past the measured time, so a write of 1000 microseconds gets delays from 0 to
  // 1200 and some may land after the end.
  std::uniform_int_distribution<long> delay(0, took.count() + took.count() / 5);
  for (int i = 0; i < runs.random; ++i) jobs.push_back({std::nullopt, std::chrono::microseconds(delay(random))});
  std::atomic<std::size_t> next = 0;
  const auto work = [&] {
    // The atomic counter gives each index to one worker, and the job list no longer changes once
    // the threads start.
    for (std::size_t i = next++; i < jobs.size(); i = next++) {
      SCOPED_TRACE(jobs[i].point ? "kill point " + std::to_string(*jobs[i].point) : "killed at random");
      once(program, jobs[i].point, jobs[i].delay, prepare, [&](const std::filesystem::path& dir, const Outcome& outcome) {
        if (killed(outcome)) ++kills;
        // A chosen point has to kill. A random delay may come too late, and then judge gets a
        // finished write.
        EXPECT_TRUE(killed(outcome) || !jobs[i].point) << "status " << outcome.status;
        judge(dir, run++);
      });
    }
  };
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i) workers.emplace_back(work);
  // The workers use this function's locals by reference, so they have to end before it returns.
  for (std::thread& worker : workers) worker.join();
  return kills;
}

}  // namespace quv::workflow::test
