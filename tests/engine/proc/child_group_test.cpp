/*
 * Starts real child processes and checks which of them a ChildGroup may signal, then what a
 * ChildGroups registry kills at quit. Sleeping children are spawned, wrapped by pid and signalled
 * through the group. The result is read back with waitpid, which also reaps the child so that no
 * zombie is left behind. Children must be killed or reaped before a test ends, because their
 * sleeps outlast it.
 */
#include "engine/proc/child_group.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "engine/proc/process_spawn.h"
#include "proc_test_util.h"

namespace quv {
namespace {

pid_t spawnSleep() {
  ProcessSpec spec;
  spec.argv = {"/bin/sleep", "30"};
  auto pid = spawnProcess(spec);
  EXPECT_TRUE(pid.has_value());
  return pid.value_or(-1);
}

// SIGKILL cannot be caught or ignored, so the blocking wait that follows ends soon for a child of
// this process.
void reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST(ChildGroupTest, NonPositivePidsAreInert) {
  for (pid_t pid : {0, -1, -12345}) {
    ChildGroup group(pid);
    EXPECT_FALSE(group.ownsGroup()) << pid;
    group.signal(SIGKILL);  // must not reach our group or every process
    group.killGroup();
  }
  SUCCEED();
}

TEST(ChildGroupTest, OwnProcessDoesNotOwnAGroup) {
  ChildGroup self(::getpid());
  EXPECT_FALSE(self.ownsGroup());
}

TEST(ChildGroupTest, SpawnedChildLeadsItsOwnGroupAndDiesByGroupSignal) {
  pid_t pid = spawnSleep();
  // The child must already lead its group when spawnProcess returns, or a group signal sent at
  // once could miss it.
  EXPECT_EQ(::getpgid(pid), pid);
  ChildGroup group(pid);
  EXPECT_TRUE(group.ownsGroup());
  group.killGroup();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(ChildGroupsTest, KillAllSignalsRegisteredGroupsOnlyAndKeepsThem) {
  ChildGroups registry;
  registry.killAll();  // empty: nothing happens

  pid_t kept = spawnSleep();
  pid_t removed = spawnSleep();
  auto keptGroup = std::make_shared<ChildGroup>(kept);
  auto removedGroup = std::make_shared<ChildGroup>(removed);
  registry.add(keptGroup);
  registry.add(removedGroup);
  registry.remove(removedGroup.get());

  registry.killAll();
  int status = 0;
  ASSERT_EQ(::waitpid(kept, &status, 0), kept);
  EXPECT_TRUE(WIFSIGNALED(status));
  // The removed child is checked only after the kept one is reaped, so killAll has certainly run
  // its course by then.
  EXPECT_TRUE(test::processAlive(removed));
  EXPECT_TRUE(registry.contains(keptGroup.get()));
  EXPECT_FALSE(registry.contains(removedGroup.get()));
  reap(removed);
}

// A child that leads a session of its own (as a terminal's shell does) with a job in another group of
// that session: at quit the job goes too.
TEST(ChildGroupsTest, KillAllEndsEveryGroupOfASessionAChildLeads) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t leader = ::fork();
  ASSERT_GE(leader, 0);
  if (leader == 0) {
    ::setsid();
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::execl("/bin/bash", "bash", "-c", "set -m; (trap '' HUP; exec sleep 1000) & echo $!; wait", nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  // The pid arrives only after bash has started, hence after setsid(), so the session checks below
  // cannot run too early.
  std::string line;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  const pid_t job = std::stoi(line);
  ASSERT_EQ(::getsid(job), leader);
  ASSERT_NE(::getpgid(job), leader);

  ChildGroups registry;
  auto group = std::make_shared<ChildGroup>(leader);
  EXPECT_TRUE(group->leadsSession());
  registry.add(group);
  registry.killAll();
  int status = 0;
  ASSERT_EQ(::waitpid(leader, &status, 0), leader);
  // The job is a grandchild, which waitpid cannot wait for here, so its end is polled for instead.
  EXPECT_TRUE(test::gone(job));
  EXPECT_FALSE(ChildGroup(::getpid()).leadsSession());
}

}  // namespace
}  // namespace quv
