#include "support/flock_child.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace quv::test {
namespace {

constexpr const char* flockProgram = "/usr/bin/flock";

// Starts `args` in a process group of its own; -1 when it cannot start.
pid_t start(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, flockProgram, nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  return failed == 0 ? pid : -1;
}

// The lock file's folder, made private as the app and the command-line tool make it.
void makeFolder(const std::filesystem::path& file) {
  std::error_code error;
  if (std::filesystem::create_directories(file.parent_path(), error)) {
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all, error);
  }
}

}  // namespace

FlockHolder::FlockHolder(const std::filesystem::path& file) {
  const TempDir dir;
  const std::filesystem::path ready = dir.path() / "ready";
  makeFolder(file);
  // "-o": only flock itself holds the lock, not the shell and its sleep, so the lock is gone once flock is reaped
  // (the group's kill reaches the sleep too, but nothing waits for it to exit).
  pid_ = start({flockProgram, "-o", file.string(), "/bin/sh", "-c", "touch '" + ready.string() + "'; exec sleep 60"});
  if (pid_ < 0) return;
  // Real time: the child is another process. At most 10 s.
  for (int i = 0; i < 1000 && !holding_; ++i) {
    holding_ = std::filesystem::exists(ready);
    if (!holding_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

FlockHolder::~FlockHolder() { end(); }

void FlockHolder::end() {
  if (pid_ < 0) return;
  ::killpg(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  holding_ = false;
}

bool childCanTake(const std::filesystem::path& file) {
  makeFolder(file);
  // Exit 0: taken (and let go); 3: already held.
  const pid_t pid = start({flockProgram, "-n", "-E", "3", file.string(), "/bin/true"});
  if (pid < 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quv::test
