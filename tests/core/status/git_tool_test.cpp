/*
 * Checks the search for git at three levels: a search over a PATH text, the test for an executable
 * file, and a lookup that remembers answers by the time passed in. The search and the lookup run
 * on fakes, so their cases need no real folders and no waiting. The last test alone depends on the
 * git of the machine it runs on.
 */
#include "core/status/git_tool.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace quv::git_tool {
namespace {

TEST(GitTool, SearchOrderAndFallbackFolders) {
  std::vector<std::string> tried;
  auto none = [&](const std::string& path) {
    tried.push_back(path);
    return false;
  };
  // The slash that ends "/b/" must not be doubled: the path tried is "/b/git".
  EXPECT_EQ(find("/a::/b/:", none, "/home/me"), std::nullopt);
  // No empty folder is tried; the fallbacks follow PATH, "~" in the home folder.
  EXPECT_EQ(tried, (std::vector<std::string>{"/a/git", "/b/git", "/home/me/.local/bin/git", "/usr/local/bin/git",
                                             "/usr/bin/git"}));

  // /usr/bin/git counts like any other path.
  const std::set<std::string> present = {"/usr/bin/git", "/opt/x/git"};
  auto exists = [&](const std::string& path) { return present.contains(path); };
  EXPECT_EQ(find("", exists, "/home/me"), "/usr/bin/git");
  EXPECT_EQ(find("/nowhere:/opt/x", exists, "/home/me"), "/opt/x/git");
  EXPECT_EQ(find("/usr/bin", exists, "/home/me"), "/usr/bin/git");
}

TEST(GitTool, ExecutableTestWantsAnExecutableRegularFile) {
  test::TempDir dir;
  const auto script = dir.write("git", "#!/bin/sh\n");
  EXPECT_FALSE(isExecutableFile(script.string()));
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  EXPECT_TRUE(isExecutableFile(script.string()));
  // Folders commonly carry execute bits as well, so permission bits alone would let this one
  // through.
  EXPECT_FALSE(isExecutableFile(dir.path().string()));
  EXPECT_FALSE(isExecutableFile((dir.path() / "missing").string()));
}

TEST(GitTool, AMissIsKeptForAMinuteAndAFindForever) {
  int searches = 0;
  std::optional<std::string> answer;
  Lookup lookup([&] {
    ++searches;
    return answer;
  });
  const MonoTime start{std::chrono::hours(1)};
  EXPECT_EQ(lookup.path(start), std::nullopt);
  EXPECT_EQ(lookup.path(start + std::chrono::seconds(59)), std::nullopt);
  EXPECT_EQ(searches, 1);
  answer = "/usr/bin/git";
  // The limit itself counts as expired: 59 seconds after the miss the kept answer is given, at 60
  // the callback runs again.
  EXPECT_EQ(lookup.path(start + std::chrono::seconds(60)), "/usr/bin/git");
  EXPECT_EQ(searches, 2);
  answer = std::nullopt;  // removed later: the found path is still given without a check
  EXPECT_EQ(lookup.path(start + std::chrono::hours(5)), "/usr/bin/git");
  EXPECT_EQ(searches, 2);
}

TEST(GitTool, TheProcessWideLookupFindsThisMachinesGit) {
  resetForTests();
  const auto found = path();
  // Stops the test here, since reading an empty optional below would be undefined.
  ASSERT_TRUE(found);
  EXPECT_TRUE(isExecutableFile(*found));
  EXPECT_TRUE(found->ends_with("/git"));
}

}  // namespace
}  // namespace quv::git_tool
