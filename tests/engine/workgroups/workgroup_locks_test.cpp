// Folder locks against another process (util-linux flock), within one process and across exec, the fail-open
// paths, and the solo marker.
#include "engine/workgroups/workgroup_locks.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "engine/base/clock.h"
#include "engine/workgroups/workgroup_folder.h"
#include "support/flock_child.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;

TEST(WorkgroupLocks, PathsByFolderKey) {
  test::TempDir home;
  WorkgroupLoopLock loop(home.path());
  WorkgroupMemberLock member(home.path(), "member");
  const std::string key = workgroup_folder::key("/p/x");
  EXPECT_EQ(loop.path("/p/./y/../x/"), home.path() / ".quv/workgroup" / ("loop-" + key + ".lock"));
  EXPECT_EQ(member.path("/p/x"), home.path() / ".quv/workgroup" / ("member-" + key + ".lock"));
  EXPECT_NE(loop.path("/P/x"), loop.path("/p/x"));
  EXPECT_EQ(WorkgroupMemberLock::runningText({"/a", "/b"}),
            "다른 quv 담당이 이미 /a, /b의 폴더에서 돌고 있습니다 — 둘째는 시작하지 않았습니다. 그 quv(또는 그 "
            "오케스트레이터의 /workgroup end)를 끝낸 뒤 /workgroup add로 다시 넣으세요");
}

TEST(WorkgroupLocks, AnotherProcessHoldsTheLoopLock) {
  test::TempDir home;
  WorkgroupLoopLock loop(home.path());
  const auto file = loop.path("/p/x");
  std::filesystem::create_directories(file.parent_path());
  test::FlockHolder holder(file);
  ASSERT_TRUE(holder.holding());
  EXPECT_FALSE(loop.acquire("/p/x"));
  EXPECT_EQ(loop.heldCount(), 0u);
  EXPECT_EQ(WorkgroupLoopLock::waiting,
            "워크그룹: 다른 quv가 이 폴더에서 오케스트레이터 루프를 돌리고 있습니다 — 이 세션의 회차는 그게 멈출 때까지 "
            "기다립니다 (/loop stop으로 이 쪽을 끝낼 수 있습니다)");
  holder.end();
  // The killed sleep, which shares flock's open file, may take a moment to be gone.
  bool taken = false;
  for (int i = 0; i < 500 && !taken; ++i) {
    taken = loop.acquire("/p/x");
    if (!taken) sleepFor(10ms, {});
  }
  EXPECT_TRUE(taken);
  EXPECT_EQ(loop.heldCount(), 1u);
}

TEST(WorkgroupLocks, OneObjectTwice) {
  test::TempDir home;
  WorkgroupLoopLock loop(home.path());
  EXPECT_TRUE(loop.acquire("/p/x"));
  EXPECT_TRUE(loop.acquire("/p/x/"));
  EXPECT_EQ(loop.heldCount(), 1u);
  WorkgroupMemberLock member(home.path(), "member");
  EXPECT_TRUE(member.acquire("/p/x"));
  EXPECT_FALSE(member.acquire("/p/./x"));
  EXPECT_EQ(test::modeOf(member.path("/p/x")), 0600u);
  EXPECT_EQ(test::modeOf(member.path("/p/x").parent_path()), 0700u);
  EXPECT_EQ(std::filesystem::file_size(member.path("/p/x")), 0u);
  // A second object of the same kind is another open file: refused until the first releases.
  WorkgroupMemberLock other(home.path(), "member");
  EXPECT_FALSE(other.acquire("/p/x"));
  member.release("/p/x");
  member.release("/p/x");
  EXPECT_TRUE(other.acquire("/p/x"));
  EXPECT_TRUE(std::filesystem::exists(member.path("/p/x")));
}

TEST(WorkgroupLocks, FailsOpen) {
  test::TempDir home;
  int opens = 0;
  WorkgroupLoopLock broken(home.path(), [&opens](const std::filesystem::path&) {
    ++opens;
    errno = EACCES;
    return -1;
  });
  EXPECT_TRUE(broken.acquire("/p/x"));
  EXPECT_EQ(broken.heldCount(), 0u);
  EXPECT_TRUE(broken.acquire("/p/x"));  // holds nothing, so it tries again
  EXPECT_EQ(opens, 2);
  // A home whose .quv cannot be made (a file stands there): true, nothing held.
  home.write("blocked/.quv", "");
  WorkgroupMemberLock member(home.path() / "blocked", "member");
  EXPECT_TRUE(member.acquire("/p/x"));
  EXPECT_EQ(member.heldCount(), 0u);
}

TEST(WorkgroupLocks, AChildDoesNotKeepTheLock) {
  test::TempDir home;
  {
    WorkgroupMemberLock member(home.path(), "member");
    ASSERT_TRUE(member.acquire("/p/x"));
    // The pipe's write end closes on exec: its end of file says the child runs the new program.
    int execed[2];
    ASSERT_EQ(::pipe2(execed, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setpgid(0, 0);
      ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(execed[1]);
    char byte = 0;
    while (::read(execed[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(execed[0]);
    member.release("/p/x");
    WorkgroupMemberLock other(home.path(), "member");
    EXPECT_TRUE(other.acquire("/p/x"));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  // The end of an object drops what it holds.
  WorkgroupLoopLock first(home.path());
  {
    WorkgroupLoopLock held(home.path());
    ASSERT_TRUE(held.acquire("/q"));
    WorkgroupLoopLock again(home.path());
    EXPECT_FALSE(again.acquire("/q"));
  }
  EXPECT_TRUE(first.acquire("/q"));
}

TEST(WorkgroupSolo, Words) {
  EXPECT_TRUE(workgroup_solo::isSoloCommand("--solo --yes"));
  EXPECT_FALSE(workgroup_solo::isSoloCommand("--solo2"));
  EXPECT_FALSE(workgroup_solo::isSoloCommand("\t--solo"));
  EXPECT_EQ(workgroup_solo::extraWords("  --solo   --yes alpha  --solo beta  "),
            (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(workgroup_solo::runningText("/w/p"),
            "quv workgroup create --solo: 이 폴더에서 이미 단일 오케스트레이터가 돌고 있습니다 (/w/p) — 그 quv를 쓰거나 "
            "먼저 끝내 주세요");
}

TEST(WorkgroupSolo, MarkerByFolderKey) {
  test::TempDir home;
  const auto dir = home.path() / ".quv/workgroup";
  ASSERT_TRUE(workgroup_solo::save(dir, "/Users/a/proj"));
  const auto marker = workgroup_solo::markerPath(dir, "/Users/a/proj");
  EXPECT_EQ(marker.filename(), "solo-" + workgroup_folder::key("/Users/a/proj") + ".json");
  EXPECT_EQ(home.read(".quv/workgroup/" + marker.filename().string()), "{\"solo\":true}\n");
  EXPECT_EQ(std::filesystem::file_size(marker), 14u);
  EXPECT_EQ(test::modeOf(marker), 0600u);
  EXPECT_TRUE(workgroup_solo::isSolo(dir, "/Users/a/proj/"));
  // An unrelated folder with the same last component has no marker.
  EXPECT_FALSE(workgroup_solo::isSolo(dir, "/Users/b/proj"));
  workgroup_solo::remove(dir, "/Users/a/proj");
  EXPECT_FALSE(workgroup_solo::isSolo(dir, "/Users/a/proj"));
  std::filesystem::create_directories(workgroup_solo::markerPath(dir, "/f"));
  EXPECT_FALSE(workgroup_solo::isSolo(dir, "/f"));
  ASSERT_TRUE(workgroup_solo::save(dir, ""));
  EXPECT_FALSE(workgroup_solo::isSolo(dir, ""));
  workgroup_solo::remove(dir, "");
}

}  // namespace
}  // namespace quv
