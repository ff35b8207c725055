/*
 * Checks how git's core.hooksPath setting is looked up, resolved to a full path and kept until a
 * configuration file changes. The tests run the real git on a repository in a temporary folder,
 * with the home folder and the XDG folder redirected so that the results do not depend on the
 * machine. A small wrapper script logs its runs, which makes it visible when an answer was reused
 * and when git was asked again.
 */
#include "core/status/git_hooks_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/policy/permissions/permission_paths.h"
#include "engine/proc/process_spawn.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quv::git_hooks_path {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A repository and a home folder of its own, so no configuration of the machine's user is read.
class GitHooksPathTest : public ::testing::Test {
 protected:
  // The paths are made canonical because results are compared as strings and a temporary folder
  // may itself lie behind a symbolic link. The environment members are already in place at this
  // point, so this git run uses the redirected home too.
  void SetUp() override {
    home = fs::canonical(homeDir.path()).string();
    repo = fs::canonical(repoDir.path()).string();
    git({"init", "-q", repo});
  }

  // Single quotes keep spaces and a leading "~" away from the shell, so git stores "~/hooks" as
  // typed. An argument that contains a single quote would break the command line.
  void git(std::vector<std::string> args) {
    std::string line = "git";
    for (const std::string& arg : args) line += " '" + arg + "'";
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  }
  void setHooksPath(const std::string& value) { git({"-C", repo, "config", "core.hooksPath", value}); }

  // A git that counts its runs in a file, then runs the real git (or sleeps first, when asked to).
  std::string countingGit(const std::string& before = "") {
    // The run is logged before the extra command, so a run that is stopped halfway still counts.
    // The script's folder is not put on PATH, so "exec git" reaches the real git and not the
    // script again.
    const fs::path script = binDir.write(
        "git", "#!/bin/sh\necho run >> '" + (binDir.path() / "runs").string() + "'\n" + before + "exec git \"$@\"\n");
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  // Without a log file there is nothing to read and the count is 0.
  int runs() {
    std::ifstream in(binDir.path() / "runs");
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
  }

  // The folders must be declared before the environment members, whose initialisers use their
  // paths. Destruction goes the other way, so the variables are let go before the folders.
  test::TempDir homeDir, repoDir, binDir;
  std::string home, repo;
  test::ScopedEnv homeEnv{"HOME", fs::canonical(homeDir.path()).string()};
  test::ScopedEnv xdgEnv{"XDG_CONFIG_HOME", (fs::canonical(homeDir.path()) / "xdg").string()};
  // Makes git skip the system-wide configuration file.
  test::ScopedEnv noSystem{"GIT_CONFIG_NOSYSTEM", "1"};
};

TEST_F(GitHooksPathTest, ReadsAndResolvesTheSetting) {
  fs::create_directories(fs::path(home) / "real hooks");
  fs::create_symlink(fs::path(home) / "real hooks", fs::path(repo) / "linked");
  const struct {
    std::optional<std::string> value;  // nothing: no setting
    std::optional<std::string> expected;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {"~/hooks", home + "/hooks"},
      {"githooks", repo + "/githooks"},
      {"./a/../githooks", repo + "/githooks"},
      {"linked", home + "/real hooks"},
      {"linked/pre-commit.d", home + "/real hooks/pre-commit.d"},  // the missing rest stays
      {"  my hooks  \n", repo + "/my hooks"},
      {"/abs/hooks", "/abs/hooks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(none)"));
    if (c.value) setHooksPath(*c.value);
    // A new finder for each case, so that no answer from an earlier setting is reused.
    Finder finder;
    // The result has two levels: the outer one says whether git could be asked, the inner one
    // whether the setting exists. A missing setting is a successful read with nothing in it.
    auto read = finder.read(repo, home);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, c.expected);
    // Done only after a value was set, because git reports failure when there is nothing to unset
    // and the helper would fail the test.
    if (c.value) git({"-C", repo, "config", "--unset-all", "core.hooksPath"});
  }
}

TEST_F(GitHooksPathTest, AsksGitAgainOnlyWhenAConfigurationFileChanged) {
  Finder finder({.git = {.program = countingGit()}});
  EXPECT_EQ(finder.find(repo, home), std::nullopt);
  EXPECT_EQ(runs(), 1);
  EXPECT_EQ(finder.find(repo, home), std::nullopt);  // a missing setting is kept too
  EXPECT_EQ(runs(), 1);

  // This rewrites the repository's configuration file, so the next lookup must start git a second
  // time.
  setHooksPath("hooks");
  EXPECT_EQ(finder.find(repo, home), repo + "/hooks");
  EXPECT_EQ(runs(), 2);

  // The user's own file and git's XDG file count as well.
  std::ofstream(fs::path(home) / ".gitconfig") << "[user]\n\tname = me\n";
  EXPECT_EQ(finder.find(repo, home), repo + "/hooks");
  EXPECT_EQ(runs(), 3);
  fs::create_directories(fs::path(home) / "xdg/git");
  std::ofstream(fs::path(home) / "xdg/git/config") << "[core]\n\thooksPath = ~/from-xdg\n";
  EXPECT_EQ(finder.find(repo, home), repo + "/hooks");  // the repository's own setting wins
  EXPECT_EQ(runs(), 4);
  EXPECT_EQ(finder.find(repo, home), repo + "/hooks");
  EXPECT_EQ(runs(), 4);
}

TEST_F(GitHooksPathTest, AGitThatHangsAnswersNothingAndIsAskedAgain) {
  // The log line is written before the sleep, so both timed-out runs are counted below.
  Finder finder({.timeout = 300ms, .git = {.program = countingGit("sleep 60\n")}});
  setHooksPath("hooks");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(finder.find(repo, home), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 40s);  // far below the hanging git's minute
  EXPECT_EQ(finder.find(repo, home), std::nullopt);
  EXPECT_EQ(runs(), 2);  // the time-out was not kept
}

TEST_F(GitHooksPathTest, StampFormat) {
  // The stamp has three parts, one per configuration file, and a missing file leaves its part
  // empty. With none of them present just the two separators remain.
  EXPECT_EQ(configStamp(repo + "/none", home), "||");
  const std::string stamp = configStamp(repo, home);
  const std::string first = stamp.substr(0, stamp.find('|'));
  // "<size>.<seconds>.<nine digits of nanoseconds>"
  const std::size_t size = fs::file_size(fs::path(repo) / ".git/config");
  EXPECT_TRUE(first.starts_with(std::to_string(size) + ".")) << first;
  // The nanoseconds are padded to nine digits, so the length after the last dot is fixed.
  EXPECT_EQ(first.size() - first.rfind('.') - 1, 9u) << first;
  EXPECT_EQ(stamp.substr(stamp.find('|')), "||");
}

TEST_F(GitHooksPathTest, InstalledAsThePermissionGatesFinder) {
  setHooksPath("~/gate-hooks");
  installAsHooksPathFinder();
  const HooksPathLookup lookup = HooksPathFinder::shared().get();
  ASSERT_TRUE(lookup);
  // The lookup is given the repository alone, so "~" is resolved with the HOME that the fixture
  // set.
  EXPECT_EQ(lookup(repo), home + "/gate-hooks");
  // The shared finder outlives this test; clearing it keeps later tests in the same process from
  // using this lookup.
  HooksPathFinder::shared().set({});
}

}  // namespace
}  // namespace quv::git_hooks_path
