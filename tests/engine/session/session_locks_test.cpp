/*
 * Checks the per-session lock across real processes: forked children build their own SessionLocks
 * over the same root and answer by exit status or through a pipe. The pipes fix the order, so the
 * parent looks after a child has tried its lock and while that child still lives. The fixture
 * makes the session folder first, because a missing folder is granted without any lock being
 * taken.
 */
#include "engine/session/session_locks.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "test_files.h"

namespace quv {
namespace {

constexpr const char* kID = "0f3e1c2a-0000-4000-8000-000000000001";

// Runs `body` in a forked child (another "instance") and answers its exit status.
int inChild(const std::function<int()>& body) {
  // The child has a copy of the parent's objects, so it leaves by _exit, which runs none of their
  // destructors and no exit handlers.
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, which no exit status (0 to 255) can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The child's view: 1 bit for acquire, 2 for inUseElsewhere.
int probe(const std::filesystem::path& root) {
  SessionLocks other(root);
  // A free session gives 1 and one held by another process gives 2. The operands of | may run in
  // either order, and both values hold either way.
  return (other.acquire(kID) ? 1 : 0) | (other.inUseElsewhere(kID) ? 2 : 0);
}

class SessionLocksTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(tmp.path() / "sessions" / kID); }
  std::filesystem::path lockFile() const { return tmp.path() / "sessions" / kID / "lock"; }
  test::TempDir tmp;
};

TEST_F(SessionLocksTest, AnotherProcessSeesTheSessionHeldUntilItIsReleased) {
  SessionLocks locks(tmp.path());
  ASSERT_TRUE(locks.acquire(kID));
  EXPECT_TRUE(locks.acquire(kID)) << "a second acquire in the same process is granted";
  EXPECT_TRUE(locks.isHeld(kID));
  EXPECT_FALSE(locks.inUseElsewhere(kID)) << "our own lock is not someone else's";
  EXPECT_EQ(inChild([&] { return probe(tmp.path()); }), 2) << "refused, and reported busy";

  locks.release(kID);
  EXPECT_FALSE(locks.isHeld(kID));
  EXPECT_EQ(inChild([&] { return probe(tmp.path()); }), 1);

  // The lock file stays after the release and is empty: the lock lives in the kernel, not in the
  // file's bytes.
  struct stat st {};
  ASSERT_EQ(::stat(lockFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  // umask can be read only by setting it, so the second call puts the old value back. With a mask
  // of 022 the expected mode is 0644, with 077 it is 0600.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
}

TEST_F(SessionLocksTest, ALockDiesWithItsProcessAndWithItsObject) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    SessionLocks mine(tmp.path());
    // The byte tells the parent that the attempt is over. The child then sleeps until it is
    // killed, so nothing but its death can end the lock.
    char ok = mine.acquire(kID) ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  SessionLocks locks(tmp.path());
  EXPECT_TRUE(locks.inUseElsewhere(kID));
  EXPECT_FALSE(locks.acquire(kID));
  EXPECT_FALSE(locks.isHeld(kID));

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // waitpid has returned, so the kernel has already closed the dead child's files and dropped
  // their locks.
  EXPECT_FALSE(locks.inUseElsewhere(kID));

  {
    // The lock belongs to the open file, not to the process, so two objects in one process exclude
    // each other.
    SessionLocks scoped(tmp.path());
    ASSERT_TRUE(scoped.acquire(kID));
    EXPECT_TRUE(locks.inUseElsewhere(kID)) << "another object holds it through another open file";
  }
  EXPECT_FALSE(locks.inUseElsewhere(kID));
  EXPECT_TRUE(locks.acquire(kID));
  EXPECT_TRUE(locks.isHeld(kID));
}

TEST_F(SessionLocksTest, AMissingSessionFolderIsFreeAndGetsNoFiles) {
  SessionLocks locks(tmp.path());
  const std::string missing = "0f3e1c2a-0000-4000-8000-0000000000ff";
  // With no folder there is nothing to lock: the answer is yes, but no hold is recorded.
  EXPECT_TRUE(locks.acquire(missing));
  EXPECT_FALSE(locks.isHeld(missing));
  EXPECT_FALSE(locks.inUseElsewhere(missing));
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "sessions" / missing));
  locks.release("never-acquired");
  EXPECT_FALSE(locks.isHeld("never-acquired"));
}

}  // namespace
}  // namespace quv

namespace quv {
namespace {

// The listing's look at many sessions: the ones another process holds, never this process's own, and none
// when the lock is let go; whatever else the system's lock table holds.
TEST_F(SessionLocksTest, AmongManySessionsOnlyThoseHeldElsewhereAreInUse) {
  std::vector<SessionMeta> sessions(3);
  for (int i = 0; i < 3; ++i) {
    sessions[i].id = "0f3e1c2a-0000-4000-8000-00000000001" + std::to_string(i);
    std::filesystem::create_directories(tmp.path() / "sessions" / sessions[i].id);
  }
  // An id that leads out of the sessions folder must not disturb the look at the others.
  sessions.push_back(SessionMeta{.id = "../outside"});
  SessionLocks mine(tmp.path());
  // Session 0 is held here, session 1 by nobody and session 2 by the child, so just session 2 may
  // be reported.
  ASSERT_TRUE(mine.acquire(sessions[0].id));
  EXPECT_TRUE(mine.inUseElsewhereAmong(sessions).empty());

  int ready[2];
  int done[2];
  // `ready` says that the child has tried its lock; `done` keeps it alive, and holding, until the
  // parent has finished looking.
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    SessionLocks other(tmp.path());
    const bool held = other.acquire(sessions[2].id);
    char c = held ? 'y' : 'n';
    (void)::write(ready[1], &c, 1);
    (void)::read(done[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  struct stat st {};
  ASSERT_EQ(::stat((tmp.path() / "sessions" / sessions[2].id / "lock").c_str(), &st), 0);
  const auto flocked = SessionLocks::flockedFiles();
  ASSERT_TRUE(flocked.has_value());
  // The lock table names files by inode number, hence the stat of the lock file above.
  EXPECT_TRUE(flocked->contains(st.st_ino));
  const std::set<std::string, std::less<>> heldElsewhere{sessions[2].id};
  EXPECT_EQ(mine.inUseElsewhereAmong(sessions), heldElsewhere);
  // A table read before is the one used: a lock it does not show is not tried; without one, each is.
  EXPECT_EQ(mine.inUseElsewhereAmong(sessions, flocked), heldElsewhere);
  // An empty table means that no file is locked, whereas nullopt means that there is no table, and
  // the locks themselves are tried.
  EXPECT_TRUE(mine.inUseElsewhereAmong(sessions, std::unordered_set<ino_t>{}).empty());
  EXPECT_EQ(mine.inUseElsewhereAmong(sessions, std::nullopt), heldElsewhere);
  (void)::write(done[1], &c, 1);
  ::waitpid(pid, nullptr, 0);
  EXPECT_TRUE(mine.inUseElsewhereAmong(sessions).empty());
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

}  // namespace
}  // namespace quv
