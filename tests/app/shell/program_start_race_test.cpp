// The built program started from a version folder of an install that no link names (an older copy started by
// its path), with the start-up clean-ups of other copies running beside it all the time: from the moment the
// kernel runs it, while it is still being loaded and once it holds its folder, the folder stays whole under its
// name; once the program has gone, the next clean-up takes it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "core/update/install/install_cleanup.h"
#include "core/update/install/install_location.h"
#include "support/file_wait.h"
#include "support/temp_dir.h"

namespace quv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Start-up clean-ups of a quv running another version, one after the other on a thread of their own, that can
// be paused: while paused, none is under way.
class CleanUps {
 public:
  explicit CleanUps(InstallLocation location) : location_(std::move(location)), worker_([this] { loop(); }) {}
  ~CleanUps() {
    done_ = true;
    worker_.join();
  }
  void pause() {
    paused_ = true;
    while (active_ != 0) std::this_thread::yield();
  }
  void resume() { paused_ = false; }
  long done() const { return made_; }

 private:
  void loop() {
    while (!done_) {
      ++active_;
      if (!paused_ && cleanUpInstall(location_)) ++made_;
      --active_;
      std::this_thread::yield();
    }
  }

  InstallLocation location_;
  std::atomic<bool> done_ = false;
  std::atomic<bool> paused_ = false;
  std::atomic<int> active_ = 0;
  std::atomic<long> made_ = 0;
  std::thread worker_;
};

// The program started from `program` over the temporary home, in a process group of its own, once the kernel
// runs it (its exec has happened); -1 when it could not be started.
pid_t startProgram(const fs::path& program, const fs::path& home) {
  const std::string h = home.string();
  std::vector<std::string> env{"HOME=" + h, "XDG_DATA_HOME=" + h + "/data", "XDG_CONFIG_HOME=" + h + "/config",
                               "XDG_CACHE_HOME=" + h + "/cache", "XDG_RUNTIME_DIR=" + h + "/run",
                               "QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0", "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string path = program.string();
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  int started[2];
  if (::pipe2(started, O_CLOEXEC) != 0) return -1;
  // Nothing is allocated in the child: the clean-ups' thread runs on in this process.
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(started[0]);
    setpgid(0, 0);
    execve(path.c_str(), argv, envp.data());
    const int error = errno;
    (void)!::write(started[1], &error, sizeof error);
    _exit(127);
  }
  ::close(started[1]);
  int error = 0;
  const bool failed = pid < 0 || ::read(started[0], &error, sizeof error) > 0;
  ::close(started[0]);
  if (pid > 0) setpgid(pid, pid);
  if (failed && pid > 0) ::waitpid(pid, nullptr, 0);
  return failed ? -1 : pid;
}

// Whether the process holds a shared flock on the folder (/proc/locks names its pid and the folder's inode).
bool holdsFolder(pid_t pid, const fs::path& folder) {
  struct stat node {};
  if (::stat(folder.c_str(), &node) != 0) return false;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, device;
    pid_t holder = 0;
    fields >> number >> kind >> mode >> access >> holder >> device;
    if (kind != "FLOCK" || access != "READ" || holder != pid) continue;
    if (device.ends_with(":" + std::to_string(node.st_ino))) return true;
  }
  return false;
}

TEST(ProgramStartRace, NoCleanUpBesideItTakesTheFolderOfAStartingOrRunningProgram) {
  TempDir dir;
  const fs::path root = dir.path() / "quv";
  const fs::path folder = root / "versions/1.3.0";
  dir.write("quv/versions/1.4.0/VERSION", "1.4.0\n");
  dir.write("quv/versions/1.4.0/bin/quv", "#!/bin/sh\n");
  fs::create_directory_symlink("versions/1.4.0", root / "current");
  // One copy of the built program, a file of its own, linked into each round's version folder.
  fs::create_directories(dir.path() / "stash");
  fs::copy_file(QUV_PROGRAM, dir.path() / "stash/quv");
  fs::permissions(dir.path() / "stash/quv", fs::perms::owner_all);
  const auto makeFolder = [&] {
    dir.write("quv/versions/1.3.0/VERSION", "1.3.0\n");
    for (int i = 0; i < 20; ++i) dir.write("quv/versions/1.3.0/share/f" + std::to_string(i), std::to_string(i));
    fs::create_directories(folder / "bin");
    fs::create_hard_link(dir.path() / "stash/quv", folder / "bin/quv");
  };
  const auto whole = [&] {
    std::error_code error;
    if (!fs::equivalent(folder / "bin/quv", dir.path() / "stash/quv", error)) return false;
    for (int i = 0; i < 20; ++i) {
      if (readWholeFile(folder / ("share/f" + std::to_string(i))) != std::to_string(i)) return false;
    }
    return readWholeFile(folder / "VERSION") == "1.3.0\n";
  };
  TempDir home;
  fs::create_directories(home.path() / "run");
  fs::permissions(home.path() / "run", fs::perms::owner_all);

  CleanUps cleanUps(InstallLocation{root, "1.4.0"});
  std::mt19937 random(204);
  std::chrono::microseconds window{0};
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    cleanUps.pause();
    makeFolder();
    const auto began = std::chrono::steady_clock::now();
    const pid_t pid = startProgram(folder / "bin/quv", home.path());
    ASSERT_GT(pid, 0);
    const long before = cleanUps.done();
    cleanUps.resume();
    if (round == 0) {
      // The first round waits (generously) for the hold, to spread the later rounds' ends over the start.
      EXPECT_TRUE(waitFor(60s, [&] { return holdsFolder(pid, folder) || !fs::exists(folder); }));
      window = 2 * std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
      EXPECT_TRUE(waitFor(60s, [&] { return cleanUps.done() > before + 2; }));
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<long>(0, window.count())(random)));
    }
    cleanUps.pause();
    EXPECT_TRUE(whole()) << "the folder of a program that is running went";
    for (const std::string& name : namesIn(root / "versions")) EXPECT_EQ(name.find(".replaced-"), std::string::npos);
    killpg(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    cleanUps.resume();
    // Nobody runs from it now: a clean-up takes it.
    ASSERT_TRUE(waitFor(60s, [&] { return !fs::exists(folder); }));
  }
  RecordProperty("cleanUps", static_cast<int>(cleanUps.done()));
}

}  // namespace
}  // namespace quv::test
