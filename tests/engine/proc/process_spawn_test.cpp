// A child started in a session of its own and given one more descriptor as 3: it leads its session, sees
// that descriptor and no other of ours, also one opened close-on-exec.
#include "engine/proc/process_spawn.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quv {
namespace {

int exitOf(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProcessSpawn, ANewSessionWithTheInheritedDescriptorAsThree) {
  int pipe[2];
  ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
  const int extra = open("/dev/null", O_RDONLY);  // not close-on-exec: still not passed on
  // Field 6 of /proc/<pid>/stat is the session; descriptor 3 reads the pipe, descriptor 4 is not there.
  const std::string check =
      "set -- $(cat /proc/$$/stat); [ \"$6\" = $$ ] || exit 1; "
      "read -r line <&3; [ \"$line\" = hello ] || exit 2; [ -e /proc/$$/fd/4 ] && exit 3; exit 0";
  auto pid = spawnProcess({.argv = {"/bin/sh", "-c", check}, .newSession = true, .inheritedFd = pipe[0]});
  ASSERT_TRUE(pid);
  ASSERT_EQ(write(pipe[1], "hello\n", 6), 6);
  EXPECT_EQ(exitOf(*pid), 0);
  // Without the flag the child is in our session.
  auto plain = spawnProcess({.argv = {"/bin/sh", "-c", "set -- $(cat /proc/$$/stat); [ \"$6\" = $$ ] && exit 1; exit 0"}});
  ASSERT_TRUE(plain);
  EXPECT_EQ(exitOf(*plain), 0);
  // 0, 1 and 2 are the standard streams, never the extra one.
  EXPECT_EQ(spawnProcess({.argv = {"/bin/true"}, .inheritedFd = 1}).error().code, EBADF);
  close(pipe[0]);
  close(pipe[1]);
  close(extra);
}

}  // namespace
}  // namespace quv
