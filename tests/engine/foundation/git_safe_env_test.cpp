/*
 * Checks how apply and applyReadOnly rewrite an environment map, first by looking at the returned
 * map and then by running the real git with it. Both append numbered GIT_CONFIG_KEY_n and
 * GIT_CONFIG_VALUE_n pairs, with GIT_CONFIG_COUNT telling git how many to read. The tests that
 * start git build a repository in a temporary directory with baseEnvironment, then run the same
 * command through runGit with and without apply, so that a difference can be traced to the added
 * entries.
 */
#include "engine/foundation/git_safe_env.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

extern char** environ;

namespace quv::git_safe_env {
namespace {

using Env = std::map<std::string, std::string>;

TEST(GitSafeEnv, NumbersEntriesAfterThoseInUse) {
  const Env fresh = apply({{"PATH", "/usr/bin"}});
  EXPECT_EQ(fresh, (Env{{"PATH", "/usr/bin"},
                        {"GIT_CONFIG_COUNT", "3"},
                        {"GIT_CONFIG_KEY_0", "safe.bareRepository"},
                        {"GIT_CONFIG_VALUE_0", "explicit"},
                        {"GIT_CONFIG_KEY_1", "core.fsmonitor"},
                        {"GIT_CONFIG_VALUE_1", "false"},
                        {"GIT_CONFIG_KEY_2", "core.pager"},
                        {"GIT_CONFIG_VALUE_2", "cat"},
                        {"GIT_PAGER", "cat"}}));

  // A count of "+2" reads as 2, so slots 0 and 1 stay with the caller and the three new entries
  // take slots 2, 3 and 4, which makes the count 5. GIT_PAGER is a plain variable, so the caller's
  // "less" is replaced.
  const Env used = apply({{"GIT_CONFIG_COUNT", "+2"},
                          {"GIT_CONFIG_KEY_0", "user.name"},
                          {"GIT_CONFIG_VALUE_0", "A"},
                          {"GIT_CONFIG_KEY_1", "user.email"},
                          {"GIT_CONFIG_VALUE_1", "a@example.com"},
                          {"GIT_PAGER", "less"}});
  EXPECT_EQ(used.at("GIT_CONFIG_COUNT"), "5");
  EXPECT_EQ(used.at("GIT_CONFIG_KEY_0"), "user.name");
  EXPECT_EQ(used.at("GIT_CONFIG_VALUE_1"), "a@example.com");
  EXPECT_EQ(used.at("GIT_CONFIG_KEY_2"), "safe.bareRepository");
  EXPECT_EQ(used.at("GIT_CONFIG_KEY_4"), "core.pager");
  EXPECT_EQ(used.at("GIT_PAGER"), "cat");
}

TEST(GitSafeEnv, ReadOnlyCommandsGetHarmlessProgramsAfterTheSafeEntries) {
  // The two calls stack: the caller holds slot 0, apply adds slots 1 to 3 and applyReadOnly adds
  // slots 4 to 7, so the count ends at 8. Each step numbers from the count left by the one before.
  const Env env =
      applyReadOnly(apply({{"GIT_CONFIG_COUNT", "1"}, {"GIT_CONFIG_KEY_0", "user.name"}, {"GIT_CONFIG_VALUE_0", "A"}}));
  EXPECT_EQ(env.at("GIT_CONFIG_COUNT"), "8");
  EXPECT_EQ(env.at("GIT_CONFIG_KEY_0"), "user.name");
  EXPECT_EQ(env.at("GIT_CONFIG_KEY_1"), "safe.bareRepository");
  EXPECT_EQ(env.at("GIT_CONFIG_KEY_4"), "log.showSignature");
  EXPECT_EQ(env.at("GIT_CONFIG_VALUE_4"), "false");
  // In slot 4 the text "false" is a boolean setting, but for a key such as gpg.x509.program it is
  // the name of the Unix command that does nothing and exits with failure.
  for (int i = 5; i <= 7; ++i) EXPECT_EQ(env.at("GIT_CONFIG_VALUE_" + std::to_string(i)), "false");
  EXPECT_EQ(env.at("GIT_CONFIG_KEY_7"), "gpg.x509.program");
  // With this set to 0, git skips work that would need an optional lock, such as writing back a
  // refreshed index during status.
  EXPECT_EQ(env.at("GIT_OPTIONAL_LOCKS"), "0");
  EXPECT_EQ(env.at("GIT_PAGER"), "cat");
}

TEST(GitSafeEnv, UnusableCountsStartFromZero) {
  // Leading space, doubled signs, trailing characters, negative numbers and a value too large for
  // an integer all count as zero entries in use. Numbering then starts at 0 and overwrites the
  // stale key, which would otherwise shift the added entries or be read by git.
  for (const char* count : {"", "x", "0", "-1", "2x", "1.5", " 2", "++2", "+-2", "99999999999999999999"}) {
    const Env env = apply({{"GIT_CONFIG_COUNT", count}, {"GIT_CONFIG_KEY_0", "stale.key"}});
    EXPECT_EQ(env.at("GIT_CONFIG_COUNT"), "3") << "'" << count << "'";
    EXPECT_EQ(env.at("GIT_CONFIG_KEY_0"), "safe.bareRepository") << count;
  }
  EXPECT_EQ(apply({{"GIT_CONFIG_COUNT", "-0"}}).at("GIT_CONFIG_COUNT"), "3");
  // The count is taken at its word even though no keys 0 to 6 are present: the new entries land in
  // slots 7, 8 and 9, the pager last.
  EXPECT_EQ(apply({{"GIT_CONFIG_COUNT", "7"}}).at("GIT_CONFIG_KEY_9"), "core.pager");
}

struct GitRun {
  // Stays -1 when the pipe or the spawn fails and is also -1 when a signal ends git, so a test for
  // 0 can't pass by accident.
  int status = -1;
  std::string output;
};

// Runs git in cwd with exactly the variables in env, inheriting none from the test process, and
// returns its exit code with standard output and standard error merged in one string.
GitRun runGit(const std::vector<std::string>& args, const std::filesystem::path& cwd, const Env& env) {
  std::vector<std::string> argv = {"git", "-C", cwd.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // The pointers refer into the strings of argv, so argv must be complete before this loop; a
  // later insert could reallocate and leave them dangling. The same order holds for envStrings and
  // envPtrs below.
  std::vector<char*> argvPtrs;
  for (auto& a : argv) argvPtrs.push_back(a.data());
  argvPtrs.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envPtrs;
  for (auto& e : envStrings) envPtrs.push_back(e.data());
  envPtrs.push_back(nullptr);

  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  // Standard input is empty, so a git command that reads from it sees end of file instead of
  // waiting.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, "git", &actions, nullptr, argvPtrs.data(), envPtrs.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  // The parent has given up its write end by now, otherwise the read loop would not see end of
  // file. Output is drained before waitpid, because git would block on a full pipe while the
  // parent waited for it to exit.
  GitRun run;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) run.output.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  // A failed spawn leaves no child, so there is no process to wait for.
  if (rc != 0) return run;
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A minimal environment that still finds git, with git's user-level configuration kept out.
Env baseEnvironment(const std::filesystem::path& home) {
  // HOME points at a directory the test created empty, so no user configuration is found there,
  // and GIT_CONFIG_NOSYSTEM skips the system-wide file. The author and committer variables let
  // commit work without a configured identity.
  return {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
          {"HOME", home.string()},
          {"GIT_CONFIG_NOSYSTEM", "1"},
          {"GIT_AUTHOR_NAME", "t"},
          {"GIT_AUTHOR_EMAIL", "t@example.com"},
          {"GIT_COMMITTER_NAME", "t"},
          {"GIT_COMMITTER_EMAIL", "t@example.com"}};
}

TEST(GitSafeEnv, RealGitRunsNoFileSystemMonitorCommand) {
  test::TempDir dir;
  const auto home = dir.path() / "home";
  const auto repo = dir.path() / "repo";
  const auto marker = dir.path() / "fsmonitor-ran";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(repo);
  const Env plainEnv = baseEnvironment(home);
  ASSERT_EQ(runGit({"init", "-q"}, repo, plainEnv).status, 0);
  dir.write("repo/file.txt", "content\n");
  ASSERT_EQ(runGit({"add", "file.txt"}, repo, plainEnv).status, 0);
  ASSERT_EQ(runGit({"commit", "-q", "-m", "first"}, repo, plainEnv).status, 0);

  // The repository (which a stranger could have prepared) names a hook that leaves a mark when run.
  const auto hook = dir.write("hook.sh", "#!/bin/sh\ntouch '" + marker.string() + "'\nexit 1\n");
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
  // This goes into the repository's own config file. Entries passed through GIT_CONFIG_COUNT take
  // precedence over that file, which is how apply can switch the monitor off.
  ASSERT_EQ(runGit({"config", "core.fsmonitor", hook.string()}, repo, plainEnv).status, 0);

  // The run with apply has to come first: the marker is not removed between the runs, so in the
  // other order it would already exist here.
  const GitRun safe = runGit({"status", "--porcelain"}, repo, apply(plainEnv));
  EXPECT_EQ(safe.status, 0) << safe.output;
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the monitor command ran under the safe environment";

  // The control run shows that the hook is able to run, without which the missing marker above
  // would prove nothing. The hook's exit code 1 does not fail status, as git then checks the files
  // itself.
  const GitRun unsafe = runGit({"status", "--porcelain"}, repo, plainEnv);
  EXPECT_EQ(unsafe.status, 0) << unsafe.output;
  EXPECT_TRUE(std::filesystem::exists(marker)) << "the fixture's hook should run without the safe environment";
}

TEST(GitSafeEnv, RealGitRefusesAnImplicitBareRepository) {
  test::TempDir dir;
  const auto home = dir.path() / "home";
  const auto bare = dir.path() / "bare.git";
  std::filesystem::create_directories(home);
  const Env plainEnv = baseEnvironment(home);
  ASSERT_EQ(runGit({"init", "-q", "--bare", bare.string()}, dir.path(), plainEnv).status, 0);

  // Control: without the added entries git finds the bare repository from the working directory
  // and accepts it.
  EXPECT_EQ(runGit({"rev-parse", "--is-bare-repository"}, bare, plainEnv).status, 0);
  const GitRun safe = runGit({"rev-parse", "--is-bare-repository"}, bare, apply(plainEnv));
  EXPECT_NE(safe.status, 0);
  EXPECT_NE(safe.output.find("bare"), std::string::npos) << safe.output;

  // The setting "explicit" refuses a bare repository that git merely discovers, but one named
  // through GIT_DIR still works, so callers that mean to use one can.
  Env explicitEnv = apply(plainEnv);
  explicitEnv["GIT_DIR"] = bare.string();
  EXPECT_EQ(runGit({"rev-parse", "--is-bare-repository"}, bare, explicitEnv).status, 0);
}

}  // namespace
}  // namespace quv::git_safe_env
