// A first seal killed at random points: every seal file that is there holds the seal's whole bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "bootstrap_fixture.h"
#include "support/temp_dir.h"

extern char** environ;

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The writer started on `dir`, once it says it is about to write; nothing when it could not be started.
std::optional<pid_t> startWriter(const fs::path& dir) {
  const std::string program = QUV_SEAL_WRITER_PATH;
  const std::string folder = dir.string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()), nullptr};
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  char ready[6];
  std::size_t got = 0;
  while (spawned == 0 && got < sizeof ready) {
    const ssize_t n = ::read(pipeFds[0], ready + got, sizeof ready - got);
    if (n <= 0 && errno != EINTR) break;
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  ::close(pipeFds[0]);
  if (spawned != 0) return std::nullopt;
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

TEST(BootstrapCrash, AKilledFirstSealNeverLeavesACutFile) {
  const WorkflowBootstrap::Seal seal = bootstrap_test::exampleSeal();
  // One whole run tells how long a write takes; the kills fall anywhere inside that, and a little after.
  std::chrono::microseconds whole{0};
  {
    test::TempDir dir;
    const auto pid = startWriter(dir.path());
    ASSERT_TRUE(pid);
    const auto start = Clock::now();
    const int status = waitFor(*pid);
    whole = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(dir.read(WorkflowBootstrap::bindingPath), seal.binding);
    ASSERT_EQ(dir.read(WorkflowBootstrap::lockPath), seal.lock);
  }
  std::mt19937 random(166);
  std::uniform_int_distribution<long> delay(0, whole.count() + whole.count() / 5);
  std::map<std::string, int> outcomes;
  for (int run = 0; run < 200; ++run) {
    test::TempDir dir;
    const auto pid = startWriter(dir.path());
    ASSERT_TRUE(pid);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(*pid, SIGKILL);
    waitFor(*pid);
    std::string outcome;
    for (const auto& [relative, bytes] : {std::pair{WorkflowBootstrap::bindingPath, &seal.binding},
                                          std::pair{WorkflowBootstrap::lockPath, &seal.lock}}) {
      if (!fs::exists(dir.path() / relative)) continue;
      EXPECT_EQ(dir.read(relative), *bytes) << "run " << run << ": " << relative;
      outcome += std::string(relative.substr(relative.rfind('/') + 1)) + " ";
    }
    ++outcomes[outcome.empty() ? "none" : outcome];
  }
  for (const auto& [outcome, count] : outcomes) std::printf("%s: %d\n", outcome.c_str(), count);
}

}  // namespace
}  // namespace quv::workflow
