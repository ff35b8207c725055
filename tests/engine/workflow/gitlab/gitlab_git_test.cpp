// git as the workflow tools run it, with real git: the program found in the search folders (else /usr/bin), exactly
// the given environment made safe and non-interactive with PATH the search folders, output, error output and
// status apart, and a stop that ends git's process group.
#include "engine/workflow/gitlab/gitlab_git.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "engine/base/clock.h"
#include "engine/workflow/gitlab/gitlab_discovery.h"
#include "engine/workflow/gitlab/gitlab_login_path.h"
#include "support/temp_dir.h"

namespace quv::workflow::gitlab {
namespace {

using namespace std::chrono_literals;

TEST(GitLabGit, FindsGitOnThePathFirst) {
  test::TempDir root;
  const auto fake = root.write("bin/git", "#!/bin/sh\necho fake \"$@\"\n");
  ::chmod(fake.c_str(), 0755);
  root.write("other/git", "not executable");
  EXPECT_EQ(gitProgram({"relative", (root.path() / "other").string(), (root.path() / "bin").string()}), fake);
  EXPECT_EQ(gitProgram({(root.path() / "other").string()}), std::filesystem::path("/usr/bin/git"));
  EXPECT_EQ(gitProgram({}), std::filesystem::path("/usr/bin/git"));
  auto ran = git({"a", "b c"}, root.path(), {{"PATH", (root.path() / "bin").string()}});
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->out, "fake a b c\n");
}

TEST(GitLabGit, ExactlyTheGivenEnvironment) {
  test::TempDir root;
  const auto printer = root.write("bin/git", "#!/bin/sh\n/usr/bin/env\n");
  ::chmod(printer.c_str(), 0755);
  auto ran = git({}, std::nullopt, {{"PATH", (root.path() / "bin").string()}, {"KEEP", "1"}});
  ASSERT_TRUE(ran);
  for (const char* line : {"KEEP=1\n", "GIT_TERMINAL_PROMPT=0\n", "GIT_PAGER=cat\n", "GIT_CONFIG_KEY_0=safe.bareRepository\n"}) {
    EXPECT_NE(ran->out.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(ran->out.find("HOME="), std::string::npos);
}

// With no PATH at all and a login shell that prints none, git still comes from /usr/bin; its PATH is the
// searched folders alone, without that /usr/bin.
TEST(GitLabGit, NoPathStillFindsGitInUsrBin) {
  test::TempDir home;
  resetLoginShellPathForTests(LoginShellSetup{{{"SHELL", "/bin/false"}}, std::nullopt, nullptr});
  auto ran = git({"-c", "alias.e=!/usr/bin/env", "e"}, std::nullopt, {{"HOME", home.path().string()}});
  resetLoginShellPathForTests();
  ASSERT_TRUE(ran) << ran.error().description();
  EXPECT_EQ(ran->status, 0);
  const auto dirs = searchDirs(std::nullopt, "");  // the user tool folders of this process's home
  ASSERT_EQ(dirs.size(), 2u);
  // git puts its own program folder before the PATH it was given.
  EXPECT_NE(ran->out.find("\nPATH=/usr/lib/git-core:" + dirs[0] + ":" + dirs[1] + "\n"), std::string::npos) << ran->out;
  EXPECT_EQ(gitProgram({}), std::filesystem::path("/usr/bin/git"));
}

TEST(GitLabGit, OutputErrorAndStatus) {
  test::TempDir root;
  const Environment env = {{"PATH", "/usr/bin:/bin"}, {"HOME", root.path().string()}};
  auto outside = git({"rev-parse", "--show-toplevel"}, root.path(), env);
  ASSERT_TRUE(outside);
  EXPECT_NE(outside->status, 0);
  EXPECT_EQ(outside->out, "");
  EXPECT_NE(outside->err.find("not a git repository"), std::string::npos);
  ASSERT_EQ(git({"init", "-q", "-b", "main"}, root.path(), env)->status, 0);
  auto inside = git({"rev-parse", "--show-toplevel", "--git-common-dir"}, root.path(), env);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->status, 0);
  EXPECT_EQ(inside->out, std::filesystem::canonical(root.path()).string() + "\n.git\n");
  // Null input: a command that reads its input sees its end at once.
  auto read = git({"hash-object", "--stdin"}, root.path(), env);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->out, "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391\n");
}

TEST(GitLabGit, AStopEndsTheGroup) {
  test::TempDir root;
  const Environment env = {{"PATH", "/usr/bin:/bin"}, {"HOME", root.path().string()}};
  std::stop_source stop;
  std::jthread stopper([&] {
    sleepFor(200ms, {});
    stop.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  // A shell alias runs sleep as a child of git, in git's group; it holds the output pipe open.
  auto ran = git({"-c", "alias.wait=!sleep 60", "wait"}, root.path(), env, stop.get_token());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->status, SIGTERM);
  std::stop_source already;
  already.request_stop();
  auto never = git({"-c", "alias.wait=!sleep 60", "wait"}, root.path(), env, already.get_token());
  ASSERT_TRUE(never);
  EXPECT_EQ(never->status, SIGTERM);
}

TEST(GitLabGit, NoGitAndAFolderThatIsNotThere) {
  test::TempDir root;
  auto gone = git({"version"}, root.path() / "gone", {{"PATH", "/usr/bin"}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), (Failure{Code::failed, "실행하지 못했다", 0}));
}

}  // namespace
}  // namespace quv::workflow::gitlab
