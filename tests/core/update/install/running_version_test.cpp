// The version folders of running programs as the removal of a version sees them: a folder whose bin/quv a
// live process runs (a quv still starting, before its hold) stays under its own name until that process ends,
// one that a process holds stays, and a stray file goes.
#include "core/update/install/running_version.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

#include "core/update/install/folder_locks.h"
#include "support/file_wait.h"
#include "support/temp_dir.h"

extern char** environ;

namespace quv {
namespace {

namespace fs = std::filesystem;

TEST(RunningVersion, AFolderALiveProcessRunsFromStaysUnderItsNameUntilTheProcessEnds) {
  test::TempDir dir;
  const fs::path versions = dir.path() / "versions";
  dir.write("versions/1.3.0/VERSION", "1.3.0\n");
  fs::create_directories(versions / "1.3.0/bin");
  fs::copy_file("/bin/sleep", versions / "1.3.0/bin/quv");
  const std::string program = (versions / "1.3.0/bin/quv").string();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("60"), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  const fs::path exe = "/proc/" + std::to_string(pid) + "/exe";
  ASSERT_TRUE(test::waitFor(std::chrono::seconds(30), [&] {
    std::error_code error;
    return fs::equivalent(exe, program, error);
  }));

  EXPECT_FALSE(running_version::removeUnlessUsed(versions, "1.3.0"));
  EXPECT_EQ(test::namesIn(versions), std::vector<std::string>{"1.3.0"});
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_TRUE(running_version::removeUnlessUsed(versions, "1.3.0"));
  EXPECT_EQ(test::namesIn(versions), std::vector<std::string>{});

  // Held shared, as a running quv holds its folder: it stays. A stray file goes.
  dir.write("versions/1.2.0/bin/quv", "#!/bin/sh\n");
  dir.write("versions/stray", "x");
  {
    const files::UniqueFd held = folder_locks::holdShared(versions / "1.2.0");
    ASSERT_TRUE(held);
    EXPECT_FALSE(running_version::removeUnlessUsed(versions, "1.2.0"));
    EXPECT_TRUE(running_version::removeUnlessUsed(versions, "stray"));
    EXPECT_EQ(test::namesIn(versions), std::vector<std::string>{"1.2.0"});
  }
  EXPECT_TRUE(running_version::removeUnlessUsed(versions, "1.2.0"));
  EXPECT_EQ(test::namesIn(versions), std::vector<std::string>{});
}

}  // namespace
}  // namespace quv
