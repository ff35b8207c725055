#include "ready_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace quv::workflow::test {

std::optional<pid_t> startReadyChild(const char* program, const std::filesystem::path& dir) {
  const std::string folder = dir.string();
  char* argv[] = {const_cast<char*>(program), const_cast<char*>(folder.c_str()), nullptr};
  int pipeFds[2];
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

void killAtRandomPoints(const char* program, int runs, const std::function<void(const std::filesystem::path&)>& prepare,
                        const std::function<void(const std::filesystem::path&)>& whole,
                        const std::function<void(const std::filesystem::path&, int run)>& judge) {
  using Clock = std::chrono::steady_clock;
  std::chrono::microseconds took{0};
  {
    quv::test::TempDir dir;
    prepare(dir.path());
    const auto pid = startReadyChild(program, dir.path());
    ASSERT_TRUE(pid);
    const auto start = Clock::now();
    const int status = waitForChild(*pid);
    took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    whole(dir.path());
  }
  std::mt19937 random(166);
  std::uniform_int_distribution<long> delay(0, took.count() + took.count() / 5);
  for (int run = 0; run < runs; ++run) {
    quv::test::TempDir dir;
    prepare(dir.path());
    const auto pid = startReadyChild(program, dir.path());
    ASSERT_TRUE(pid);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(*pid, SIGKILL);
    waitForChild(*pid);
    judge(dir.path(), run);
  }
}

}  // namespace quv::workflow::test
