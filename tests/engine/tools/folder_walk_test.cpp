#include "engine/tools/folder_walk.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A deny test that covers a folder and everything below it, by path text alone (as a rule without link
// resolution of its own would).
std::function<bool(const std::string&)> denyBelow(const fs::path& folder) {
  return [prefix = folder.string()](const std::string& path) { return path == prefix || path.starts_with(prefix + "/"); };
}

std::vector<std::string> walk(const fs::path& root, const ToolContext& context = {}, unsigned listingThreads = 0,
                              std::size_t most = SIZE_MAX) {
  std::vector<std::string> seen;
  file_walk::files(
      root, context, {},
      [&](const std::string& path, std::string_view relative, bool) {
        EXPECT_EQ(path, (root / relative).string());
        seen.emplace_back(relative);
        return seen.size() < most;
      },
      listingThreads);
  return seen;
}

TEST(FileWalkTest, FilesBeforeSubfoldersUpperCaseFirstHiddenSkipped) {
  test::TempDir dir;
  for (const char* name : {"b.txt", "B.txt", "a.txt", "Z/z.txt", "a/y.txt", "a/b/x.txt", "a/a.txt", "m.c",
                           ".env", ".git/config", "a/.hidden/h.txt", "a/.h.txt"}) {
    dir.write(name, "x");
  }
  EXPECT_THAT(walk(dir.path()),
              ElementsAre("B.txt", "a.txt", "b.txt", "m.c", "Z/z.txt", "a/a.txt", "a/y.txt", "a/b/x.txt"));
}

TEST(FileWalkTest, NamesCompareByScalarsAfterNormalisation) {
  // "é" written decomposed sorts as the composed U+00E9, after "z" and before "ö" (U+00F6).
  test::TempDir dir;
  dir.write("z.txt", "");
  dir.write("o\xCC\x88.txt", "");
  dir.write("e\xCC\x81.txt", "");
  EXPECT_THAT(walk(dir.path()), ElementsAre("z.txt", "e\xCC\x81.txt", "o\xCC\x88.txt"));
  EXPECT_TRUE(file_walk::nameLess("B.txt", "a.txt"));
  EXPECT_TRUE(file_walk::nameLess("\xC3\xA9", "e\xCC\x81x"));
  EXPECT_FALSE(file_walk::nameLess("e\xCC\x81x", "\xC3\xA9"));
}

TEST(FileWalkTest, LinksToFilesCountLinksToFoldersAndDanglingLinksDoNot) {
  test::TempDir dir;
  dir.write("src/main.c", "x");
  fs::create_directory_symlink(dir.path() / "src", dir.path() / "loop");
  fs::create_symlink(dir.path() / "src/main.c", dir.path() / "main-link.c");
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling.c");
  EXPECT_THAT(walk(dir.path()), ElementsAre("main-link.c", "src/main.c"));
}

TEST(FileWalkTest, TellsWhichFilesTheListingSawAsRegular) {
  test::TempDir dir;
  dir.write("src/main.c", "x");
  fs::create_symlink(dir.path() / "src/main.c", dir.path() / "main-link.c");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  for (unsigned listingThreads : {0u, 2u}) {
    std::vector<std::pair<std::string, bool>> seen;
    file_walk::files(
        dir.path(), {}, {},
        [&](const std::string&, std::string_view relative, bool regular) {
          seen.emplace_back(relative, regular);
          return true;
        },
        listingThreads);
    EXPECT_THAT(seen, ElementsAre(std::pair<std::string, bool>{"main-link.c", false},
                                  std::pair<std::string, bool>{"pipe", false},
                                  std::pair<std::string, bool>{"src/main.c", true}))
        << listingThreads << " listing threads";
  }
}

TEST(FileWalkTest, DeniedFoldersAndLinksIntoThemStayHidden) {
  test::TempDir dir;
  const fs::path project = dir.path() / "project";
  dir.write("secret/key.txt", "k");
  dir.write("project/ok.txt", "o");
  dir.write("project/private/p.txt", "p");
  fs::create_symlink(dir.path() / "secret/key.txt", project / "key-link.txt");
  // A folder link is never entered anyway; the file link must be judged by where it leads.
  ToolContext context;
  const auto secret = denyBelow(dir.path() / "secret");
  const auto privateFolder = denyBelow(project / "private");
  context.readDenied = [&](const std::string& path) { return secret(path) || privateFolder(path); };
  EXPECT_THAT(walk(project, context), ElementsAre("ok.txt"));
}

TEST(FileWalkTest, RootReachedThroughALinkIsJudgedByItsRealPathsToo) {
  test::TempDir dir;
  dir.write("real/deep/hidden.txt", "h");
  dir.write("real/open.txt", "o");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "alias");
  ToolContext context;
  context.readDenied = denyBelow(dir.path() / "real/deep");
  EXPECT_THAT(walk(dir.path() / "alias", context), ElementsAre("open.txt"));
}

TEST(FileWalkTest, StopsWhenAskedAndWhenCancelled) {
  test::TempDir dir;
  for (const char* name : {"a", "b", "c/d", "c/e"}) dir.write(name, "");
  std::vector<std::string> seen;
  file_walk::files(dir.path(), {}, {}, [&](const std::string&, std::string_view relative, bool) {
    seen.emplace_back(relative);
    return seen.size() < 2;
  });
  EXPECT_THAT(seen, ElementsAre("a", "b"));

  std::stop_source source;
  source.request_stop();
  seen.clear();
  file_walk::files(dir.path(), {}, source.get_token(), [&](const std::string&, std::string_view relative, bool) {
    seen.emplace_back(relative);
    return true;
  });
  EXPECT_THAT(seen, IsEmpty());
}

// Folders listed ahead on other threads: the same files in the same order, deny rules and links
// judged the same, and an early end is the same end.
TEST(FileWalkTest, ListingAheadWalksTheSameFiles) {
  test::TempDir dir;
  for (int a = 0; a < 12; ++a) {
    for (int b = 0; b < 6; ++b) {
      const std::string folder = "d" + std::to_string(a) + "/" + (b % 2 ? "E" : "e") + std::to_string(b) + "/";
      for (int f = 0; f < 4; ++f) dir.write(folder + "f" + std::to_string((f * 7 + b) % 5) + ".txt", "x");
      if (b == 3) dir.write(folder + "deep/deeper/z.txt", "z");
    }
    dir.write("d" + std::to_string(a) + "/top.txt", "t");
  }
  dir.write("secret/key.txt", "k");
  fs::create_symlink(dir.path() / "secret/key.txt", dir.path() / "d3/key-link.txt");
  fs::create_symlink(dir.path() / "d1/top.txt", dir.path() / "d4/e0/top-link.txt");
  fs::create_directory_symlink(dir.path() / "d2", dir.path() / "d5/loop");
  fs::create_symlink(dir.path() / "gone", dir.path() / "d6/dangling.txt");
  ToolContext context;
  const auto secret = denyBelow(dir.path() / "secret");
  const auto hidden = denyBelow(dir.path() / "d7/E1");
  context.readDenied = [&](const std::string& path) { return secret(path) || hidden(path); };

  const std::vector<std::string> serial = walk(dir.path(), context);
  ASSERT_GT(serial.size(), 300u);
  for (unsigned threads : {1u, 3u}) {
    EXPECT_EQ(walk(dir.path(), context, threads), serial) << threads;
    const std::vector<std::string> first = walk(dir.path(), context, threads, 37);
    EXPECT_EQ(first, std::vector<std::string>(serial.begin(), serial.begin() + 37)) << threads;
  }
}

TEST(FileWalkTest, NameMatcher) {
  struct Case {
    const char* pattern;
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"*.c", "main.c", true},       {"*.c", "src/main.c", true},    {"*.c", "main.cc", false},
      {"src/*.c", "src/x.c", true},  {"src/*.c", "lib/src/x.c", true}, {"src/*.c", "src/a/x.c", false},
      {"**/x.c", "x.c", true},       {"**/x.c", "a/b/x.c", true},    {"**x.c", "a/yx.c", true},
      {"*.C", "main.c", false},      {"?.c", "a.c", true},           {"?.c", "ab.c", false},
      {"src/**", "src/a/b", true},   {"src/**", "lib/src/a", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_walk::nameMatcher(c.pattern)(c.path), c.matches) << c.pattern << " against " << c.path;
  }
}

}  // namespace
}  // namespace quv
