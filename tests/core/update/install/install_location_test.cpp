// Where the running program is installed, and the gates that keep a build tree or someone else's install
// from replacing itself.
#include "core/update/install/install_location.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/temp_dir.h"

namespace quv {
namespace {

// An install root with versions/1.4.0/bin/quv and current -> versions/1.4.0.
struct Root {
  Root() {
    dir.write("quv/versions/1.4.0/bin/quv", "#!/bin/sh\n");
    std::filesystem::create_directory_symlink("versions/1.4.0", dir.path() / "quv/current");
  }
  std::filesystem::path root() const { return dir.path() / "quv"; }
  std::filesystem::path program() const { return root() / "versions/1.4.0/bin/quv"; }
  test::TempDir dir;
};

TEST(InstallLocation, AProgramInAVersionFolderBesideCurrentIsInstalled) {
  Root r;
  auto location = InstallLocation::writable(r.program(), geteuid());
  ASSERT_TRUE(location) << location.error().message;
  EXPECT_EQ(location->root, r.root());
  EXPECT_EQ(location->running, "1.4.0");
  EXPECT_EQ(location->launcher(), r.root() / "current/bin/quv");
}

TEST(InstallLocation, EverythingElseIsNotPackaged) {
  Root r;
  const std::string notPackaged = "설치된 quv(~/.local/opt/quv)로 실행할 때만 업데이트할 수 있습니다.";
  for (const std::filesystem::path& program : {
           r.dir.path() / "build/default/src/app/program/quv",  // a build tree
           std::filesystem::path("/usr/bin/quv"),              // a distribution package
           r.root() / "versions/1.4.0/quv",
           r.root() / "versions/1.4.0/bin/quv-update-helper",
           r.root() / "other/1.4.0/bin/quv",
           std::filesystem::path("versions/1.4.0/bin/quv"),    // not absolute
       }) {
    auto location = InstallLocation::writable(program, geteuid());
    ASSERT_FALSE(location) << program;
    EXPECT_EQ(location.error().message, notPackaged) << program;
  }
  // The right shape without the current link.
  std::filesystem::remove(r.root() / "current");
  ASSERT_FALSE(InstallLocation::of(r.program()));
  // A folder named current is no link either.
  std::filesystem::create_directory(r.root() / "current");
  ASSERT_FALSE(InstallLocation::of(r.program()));
}

TEST(InstallLocation, AnInstallOfAnotherUserIsNotWritable) {
  Root r;
  const std::string expected = r.root().string() + "/versions에 쓸 수 없습니다. 새 버전을 직접 내려받아 설치하세요.";
  // The root not ours.
  ASSERT_EQ(chown(r.root().c_str(), 65534, 65534), 0);
  auto location = InstallLocation::writable(r.program(), geteuid());
  ASSERT_FALSE(location);
  EXPECT_EQ(location.error().message, expected);
  // The root ours, its versions folder not.
  ASSERT_EQ(chown(r.root().c_str(), geteuid(), getegid()), 0);
  ASSERT_EQ(chown((r.root() / "versions").c_str(), 65534, 65534), 0);
  location = InstallLocation::writable(r.program(), geteuid());
  ASSERT_FALSE(location);
  EXPECT_EQ(location.error().message, expected);
  // Asked for the user who owns it all, it is writable (root may write anywhere).
  ASSERT_EQ(chown(r.root().c_str(), 65534, 65534), 0);
  if (geteuid() == 0) EXPECT_TRUE(InstallLocation::writable(r.program(), 65534));
}

// In a child with a mount namespace of its own: an install on a tmpfs remounted read-only. Gives the child's
// exit status: 0 when the gate said so, 2 when it said something else, 77 when no namespace could be made.
int readOnlyChild(const std::filesystem::path& mountPoint) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
  if (mount("none", mountPoint.c_str(), "tmpfs", 0, nullptr) != 0) return 77;
  std::filesystem::create_directories(mountPoint / "versions/1.4.0/bin");
  std::ofstream(mountPoint / "versions/1.4.0/bin/quv") << "#!/bin/sh\n";
  std::filesystem::create_directory_symlink("versions/1.4.0", mountPoint / "current");
  if (mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 77;
  auto location = InstallLocation::writable(mountPoint / "versions/1.4.0/bin/quv", geteuid());
  const bool said = !location && location.error().message ==
                                     "읽기 전용 위치에서 실행 중입니다. quv를 ~/.local/opt/quv에 설치한 뒤 업데이트하세요.";
  return said ? 0 : 2;
}

TEST(InstallLocation, AnInstallOnAReadOnlyFileSystemIsNeverUpdated) {
  test::TempDir dir;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(readOnlyChild(dir.path()));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(InstallLocation, TheRunningProgramIsTheKernelsName) {
  EXPECT_TRUE(InstallLocation::runningProgram().is_absolute());
  EXPECT_FALSE(InstallLocation::of(InstallLocation::runningProgram()));
}

}  // namespace
}  // namespace quv
