// The settings cache: what an injected clock and stamp function decide about keeping a result, and on real
// files every kind of change another program can make (rename over, create, delete, write) reloading,
// stacks with and without a folder apart, and threads loading and clearing at once.
#include "core/settings/settings_cache.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A clock an hour ahead of the real one, so files written now count as old enough to keep.
std::shared_ptr<ManualClock> anHourAhead() {
  // The cast brings the system clock's time to the unit that the manual clock uses. The time then
  // stands still until a test advances it.
  return std::make_shared<ManualClock>(ManualClock::Sleeps::pass,
                                       std::chrono::time_point_cast<Duration>(std::chrono::system_clock::now() + 1h));
}

// The file layout shared by the tests on real files. The paths are only computed, so a layer
// exists once a test writes it, and the directory goes away with this object.
struct Files {
  test::TempDir dir;
  fs::path user() const { return dir.path() / "settings.json"; }
  fs::path project() const { return dir.path() / "project"; }
  fs::path local() const { return project() / ".quv" / "config.local.json"; }
  SettingsStack stack() const { return SettingsStack{user(), project(), std::nullopt}; }
};

TEST(SettingsCache, KeepsAResultOnlyOnceTheNewestFileIsTwoSecondsOld) {
  // The newest time among these stamps is 1000.0 seconds, and the clock below starts at 1001.9,
  // which makes that file 1.9 seconds old.
  const SettingsCache::FileStamp newest{1, 2, 3, 1000.0, 999.0};
  const SettingsCache::FileStamp older{1, 3, 3, 500.0, 500.0};
  std::vector<std::string> stamped;
  // Stands in for the disk: it records each path asked for and gives the user file the newer
  // stamp. It holds a reference to stamped, which is declared before the cache and so outlives it.
  const auto stamp = [&](const std::string& path) -> std::optional<SettingsCache::FileStamp> {
    stamped.push_back(path);
    return path.ends_with("/settings.json") ? newest : older;
  };
  const auto clock = std::make_shared<ManualClock>(ManualClock::Sleeps::pass,
                                                   WallTime(std::chrono::milliseconds(1'001'900)));
  SettingsCache cache(stamp, clock);
  const SettingsStack stack{"/nowhere/settings.json", fs::path("/nowhere/project"), fs::path("/nowhere/managed.json")};
  cache.load(stack);
  cache.load(stack);
  EXPECT_EQ(cache.reads(), 2u);  // 1.9 s: nothing kept
  // Each load stamps the four files once, in the order user, project, local, managed. The check
  // stands here because later loads add to the list.
  EXPECT_EQ(stamped, (std::vector<std::string>{"/nowhere/settings.json", "/nowhere/project/.quv/config.json",
                                            "/nowhere/project/.quv/config.local.json", "/nowhere/managed.json",
                                            "/nowhere/settings.json", "/nowhere/project/.quv/config.json",
                                            "/nowhere/project/.quv/config.local.json", "/nowhere/managed.json"}));
  // Moves the clock to 1002.0, so an age of exactly two seconds is already enough.
  clock->advance(100ms);
  cache.load(stack);
  cache.load(stack);
  // The first of these two loads has to read, as nothing was kept before; the second is served
  // from the cache.
  EXPECT_EQ(cache.reads(), 3u);  // 2.0 s: kept
  cache.clear();
  cache.load(stack);
  // Neither the stamps nor the clock have changed, so this fourth read can only come from
  // clearing.
  EXPECT_EQ(cache.reads(), 4u);
}

TEST(SettingsCache, FileStampFollowsLinks) {
  test::TempDir dir;
  dir.write("real.json", "{}");
  fs::create_symlink(dir.path() / "real.json", dir.path() / "link.json");
  const auto real = SettingsCache::fileStamp(dir.path() / "real.json");
  ASSERT_TRUE(real);
  // A link has the stamp of its target, so a change to the file behind a linked settings file is
  // noticed.
  EXPECT_EQ(SettingsCache::fileStamp(dir.path() / "link.json"), real);
  EXPECT_EQ(real->size, 2);
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "real.json").c_str(), &st), 0);
  EXPECT_EQ(real->inode, st.st_ino);
  // The time is in seconds with the nanoseconds as a fraction; a double cannot hold all of them
  // exactly, so the comparison allows for rounding.
  EXPECT_DOUBLE_EQ(real->modified, double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9);
  EXPECT_EQ(SettingsCache::fileStamp(dir.path() / "missing.json"), std::nullopt);
}

TEST(SettingsCache, EveryChangeOnDiskReloads) {
  Files files;
  files.dir.write("settings.json", R"({"model": "a"})");
  SettingsCache cache({}, anHourAhead());
  EXPECT_EQ(cache.load(files.stack())->model(), "a");
  EXPECT_EQ(cache.load(files.stack())->model(), "a");
  EXPECT_EQ(cache.reads(), 1u);

  // Renamed over by a file of the same size and times: only the inode tells.
  const fs::path other = files.dir.write("other.json", R"({"model": "b"})");
  // Both files get the same access and modification times, and their texts have the same length,
  // so neither size nor modification time can tell them apart.
  const struct timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, files.user().c_str(), times, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
  // Loads again after the times were changed, so that the cache holds the new stamp and this
  // reload is not part of the count taken next.
  cache.load(files.stack());
  const std::uint64_t before = cache.reads();
  fs::rename(other, files.user());
  EXPECT_EQ(cache.load(files.stack())->model(), "b");
  EXPECT_EQ(cache.reads(), before + 1);

  // A layer file created, then deleted.
  files.dir.write("project/.quv/config.local.json", R"({"model": "local"})");
  EXPECT_EQ(cache.load(files.stack())->model(), "local");
  fs::remove(files.local());
  EXPECT_EQ(cache.load(files.stack())->model(), "b");
  // One read for the rename, one for the new layer file and one for its removal.
  EXPECT_EQ(cache.reads(), before + 3);

  // Written by another process.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The stream is a temporary that is destroyed at the end of this statement. That flushes and
    // closes the file before _exit, which would not flush it.
    std::ofstream(files.user()) << R"({"model": "c"})";
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(cache.load(files.stack())->model(), "c");
  EXPECT_EQ(cache.load(files.stack())->model(), "c");
  // The first load after the child's write reads and the second is kept, so the two add just one.
  EXPECT_EQ(cache.reads(), before + 4);
}

TEST(SettingsCache, StacksWithAndWithoutAFolderAreApart) {
  Files files;
  files.dir.write("settings.json", R"({"model": "user"})");
  files.dir.write("project/.quv/config.local.json", R"({"model": "local"})");
  SettingsCache cache({}, anHourAhead());
  const SettingsStack bare{files.user(), std::nullopt, std::nullopt};
  // The second round shows that both results are kept side by side: four loads take two reads.
  // With room for a single stack, each load would push out the other and the count would be four.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(cache.load(files.stack())->model(), "local");
    EXPECT_EQ(cache.load(bare)->model(), "user");
  }
  EXPECT_EQ(cache.reads(), 2u);
}

// With none of the files there, nothing is too fresh: the result is kept at once, on the real clock.
TEST(SettingsCache, NoFilesAtAllIsKeptAtOnce) {
  Files files;
  SettingsCache cache;
  cache.load(SettingsStack{files.user(), files.project(), files.dir.path() / "managed.json"});
  cache.load(SettingsStack{files.user(), files.project(), files.dir.path() / "managed.json"});
  EXPECT_EQ(cache.reads(), 1u);
}

TEST(SettingsCache, ThreadsLoadingAndClearing) {
  Files files;
  files.dir.write("settings.json", R"({"model": "user"})");
  files.dir.write("project/.quv/config.local.json", R"({"model": "local"})");
  SettingsCache cache({}, anHourAhead());
  const SettingsStack bare{files.user(), std::nullopt, std::nullopt};
  std::atomic<int> wrong = 0;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 200; ++i) {
          // Only the first thread clears, on every tenth pass, while all eight go on loading.
          if (t == 0 && i % 10 == 0) cache.clear();
          // Alternates between the two stacks, with odd and even threads out of step, so both are
          // asked for at the same time.
          const bool withFolder = (i + t) % 2 == 0;
          const auto loaded = cache.load(withFolder ? files.stack() : bare);
          // The result is used after load has returned, so it must stay valid even if another
          // thread clears the cache in between. A mix-up of the stacks would show as the wrong
          // model.
          if (loaded->model() != (withFolder ? "local" : "user")) ++wrong;
        }
      });
    }
  }
  EXPECT_EQ(wrong, 0);
  // Each stack needs at least one read. The exact number depends on how loads and clears fall
  // together, so only the lower bound is checked.
  EXPECT_GE(cache.reads(), 2u);
}

}  // namespace
}  // namespace quv
