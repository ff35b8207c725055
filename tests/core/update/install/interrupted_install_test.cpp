// An install cut short at any moment leaves a program that starts: the process ends at each step of the move
// into place, is killed after chosen entries of a tree of a few hundred files and then at random moments of
// its install; each time `current/bin/quv` is the old or the new version, and the next start's clean-up leaves
// nothing else behind.
#include "core/update/install/install_cleanup.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "core/update/install/folder_locks.h"
#include "core/update/install/verified_install.h"
#include "support/command_output.h"
#include "support/signed_release.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

const std::string kName = "quv-linux_1.5.0_x86_64.tar.gz";

class InterruptedInstall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { signer = new test::ReleaseSigner; }
  static void TearDownTestSuite() { delete signer; }

  InterruptedInstall() {
    dir.write("quv/versions/1.4.0/VERSION", "1.4.0\n");
    dir.write("quv/versions/1.4.0/bin/quv", "#!/bin/sh\necho quv 1.4.0\n");
    std::filesystem::permissions(root() / "versions/1.4.0/bin/quv", std::filesystem::perms::owner_all);
    std::filesystem::create_directory_symlink("versions/1.4.0", root() / "current");
    location = InstallLocation{root(), "1.4.0"};
  }
  std::filesystem::path root() const { return dir.path() / "quv"; }

  DownloadedRelease release(std::size_t extraFiles = 0) {
    auto entries = test::releaseTree("1.5.0");
    entries.push_back(test::ArchiveEntry::folder("share"));
    for (std::size_t i = 0; i < extraFiles; ++i) {
      entries.push_back(test::ArchiveEntry::file("share/f" + std::to_string(i), std::string(64, 'x')));
    }
    entryCount = static_cast<long>(entries.size());
    const std::string archive = test::packRelease(entries);
    const test::SignedFiles files = signer->sign(kName, archive);
    return DownloadedRelease{*AppVersion::parse("1.5.0"), dir.write("download/" + kName, archive), kName, files.sums,
                             files.signature};
  }
  // Installs in a child process, which ends at once (as a crash would) at the step `endAt`, or is killed
  // once it has written the entry `killedAfter` (counted from 0).
  pid_t installInChild(const DownloadedRelease& r, std::string_view endAt = {}, long killedAfter = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
      InstallHooks hooks;
      const std::string step(endAt);
      hooks.step = [step](std::string_view now) {
        if (now == step) _exit(0);
      };
      hooks.afterEntry = [killedAfter, written = 0L](std::string_view, const std::filesystem::path&) mutable {
        if (written++ == killedAfter) raise(SIGKILL);
      };
      _exit(verifiedInstall(location, r, {signer->publicKey()}, {}, hooks) ? 0 : 1);
    }
    return pid;
  }
  static void reap(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
  // What `current/bin/quv` prints.
  std::string run() const {
    int status = -1;
    const std::string text = test::commandOutput("'" + (root() / "current/bin/quv").string() + "' 2>&1", &status);
    return status == 0 ? text : "failed: " + text;
  }
  // After the clean-up only the versions `current` and `previous` name, the links and the lock are left.
  void expectTidy() {
    ASSERT_TRUE(cleanUpInstall(location));
    for (const std::string& name : test::namesIn(root())) {
      EXPECT_TRUE(name == "versions" || name == "current" || name == "previous" || name == ".lock") << name;
    }
    for (const std::string& name : test::namesIn(root() / "versions")) {
      EXPECT_TRUE(name == "1.4.0" || name == "1.5.0") << name;
    }
  }

  static test::ReleaseSigner* signer;
  long entryCount = 0;  // of the last release made
  test::TempDir dir;
  InstallLocation location;
};
test::ReleaseSigner* InterruptedInstall::signer = nullptr;

TEST_F(InterruptedInstall, AnEndAfterEachStepOfTheSwapLeavesAProgramThatStarts) {
  const DownloadedRelease r = release();
  for (const char* step : {"extracted", "renamed", "link made", "swapped"}) {
    SCOPED_TRACE(step);
    reap(installInChild(r, step));
    const std::string printed = run();
    EXPECT_TRUE(printed == "quv 1.4.0\n" || printed == "quv 1.5.0\n") << printed;
    expectTidy();
    // Back to 1.4.0 for the next step.
    std::filesystem::remove(root() / "current");
    std::filesystem::create_directory_symlink("versions/1.4.0", root() / "current");
    std::filesystem::remove(root() / "previous");
    ASSERT_TRUE(cleanUpInstall(location));
    EXPECT_EQ(test::namesIn(root() / "versions"), std::vector<std::string>{"1.4.0"});
  }
}

TEST_F(InterruptedInstall, AReinstallOfTheCurrentVersionEndedAtAnyStepOrUnderARunningCopyStaysRunnable) {
  const DownloadedRelease r = release();
  reap(installInChild(r));
  ASSERT_EQ(run(), "quv 1.5.0\n");
  for (const char* step : {"extracted", "renamed", "link made", "swapped"}) {
    SCOPED_TRACE(step);
    reap(installInChild(r, step));
    EXPECT_EQ(run(), "quv 1.5.0\n");
    ASSERT_NO_FATAL_FAILURE(expectTidy());
  }
  auto setAside = [&] {
    int count = 0;
    for (const std::string& name : test::namesIn(root() / "versions")) count += name.rfind(".incoming-", 0) == 0;
    return count;
  };
  {
    // A quv running from the copy being replaced keeps its files until it quits.
    const files::UniqueFd running = folder_locks::holdShared(root() / "versions/1.5.0");
    ASSERT_TRUE(running);
    reap(installInChild(r));
    EXPECT_EQ(run(), "quv 1.5.0\n");
    EXPECT_EQ(setAside(), 1);
    ASSERT_TRUE(cleanUpInstall(location));
    EXPECT_EQ(setAside(), 1);
  }
  ASSERT_NO_FATAL_FAILURE(expectTidy());
  EXPECT_EQ(setAside(), 0);
}

TEST_F(InterruptedInstall, KillsMidUnpackingAndAtRandomMomentsLeaveAProgramThatStarts) {
  const DownloadedRelease r = release(300);
  auto expectStarts = [&](const std::string& when) {
    const std::string printed = run();
    ASSERT_TRUE(printed == "quv 1.4.0\n" || printed == "quv 1.5.0\n") << when << ": " << printed;
    ASSERT_NO_FATAL_FAILURE(expectTidy()) << when;
  };
  // After the first entries, in the middle of the files and after the last one, before the tree is checked.
  for (long after : {0L, 1L, entryCount / 2, entryCount - 1}) {
    reap(installInChild(r, {}, after));
    ASSERT_NO_FATAL_FAILURE(expectStarts("after entry " + std::to_string(after)));
    EXPECT_EQ(std::filesystem::read_symlink(root() / "current"), "versions/1.4.0");
  }
  // How long one whole install takes here, to spread the kills over it.
  const auto began = std::chrono::steady_clock::now();
  reap(installInChild(r));
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
  std::mt19937 random(144);
  std::uniform_int_distribution<long> moment(0, whole.count() + 1);
  int newer = 0;
  for (int i = 0; i < 6; ++i) {
    const pid_t pid = installInChild(r);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    kill(pid, SIGKILL);
    reap(pid);
    newer += run() == "quv 1.5.0\n" ? 1 : 0;
    ASSERT_NO_FATAL_FAILURE(expectStarts("kill " + std::to_string(i)));
  }
  RecordProperty("installedBeforeTheKill", newer);
}

TEST_F(InterruptedInstall, TheCleanUpKeepsCurrentPreviousAndTheRunningVersionAndWaitsForAnInstall) {
  for (const char* name : {"1.2.0", "1.3.0", "1.5.0", ".incoming-x", ".replaced-y"}) {
    dir.write("quv/versions/" + std::string(name) + "/VERSION", "x");
  }
  dir.write("quv/.work-z/archive", "x");
  std::filesystem::create_directory_symlink("versions/1.5.0", root() / "current.new-1");
  std::filesystem::remove(root() / "current");
  std::filesystem::create_directory_symlink("versions/1.5.0", root() / "current");
  std::filesystem::create_directory_symlink("versions/1.3.0", root() / "previous");
  // While an install holds the lock, nothing is touched.
  const int lock = ::open((root() / ".lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  const pid_t pid = fork();
  if (pid == 0) _exit(cleanUpInstall(location) ? 1 : 0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::namesIn(root() / "versions").size(), 6u);
  close(lock);
  ASSERT_TRUE(cleanUpInstall(location));
  EXPECT_EQ(test::namesIn(root() / "versions"), (std::vector<std::string>{"1.3.0", "1.4.0", "1.5.0"}));
  EXPECT_EQ(test::namesIn(root()), (std::vector<std::string>{".lock", "current", "previous", "versions"}));
}

}  // namespace
}  // namespace quv
