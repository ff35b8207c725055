// The sandbox with real bubblewrap, bash and git.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/proc/pipe_command_runner.h"
#include "engine/proc/sandbox.h"
#include "proc_test_util.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string violation = "[sandbox: possible policy violation in output]";

class SandboxBwrapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sandbox::detect().available) GTEST_SKIP() << "bubblewrap cannot run here";
    work = fs::canonical(workDir.path()).string();
    PipeCommandRunner::Options options;
    options.killGrace = 300ms;
    runner = std::make_unique<PipeCommandRunner>("/bin/bash", std::nullopt, options);
    auto setup = runUnconfined(
        "git init -q . && git config user.name t && git config user.email t@example.com && "
        "echo readme > README && git add README && git commit -qm first && mkdir .quv && echo '{}' > "
        ".quv/config.json");
    ASSERT_EQ(setup.outcome, CommandOutcome{outcome::Exited{0}}) << setup.output;
  }

  CommandResult runUnconfined(const std::string& command) {
    CommandRequest r;
    r.command = command;
    r.cwd = work;
    r.timeout = 20s;
    return runner->run(r, {});
  }

  CommandResult run(const std::string& command, SandboxPolicy policy, std::chrono::nanoseconds timeout = 20s) {
    CommandRequest r;
    r.command = command;
    r.cwd = work;
    r.timeout = timeout;
    r.sandbox = sandbox::profile(work, tmpDir.path().string(), policy);
    auto result = runner->run(r, {});
    result.output = sandbox::noteViolation(result.output);
    return result;
  }

  test::TempDir workDir;
  test::TempDir tmpDir;
  std::string work;
  std::unique_ptr<PipeCommandRunner> runner;
};

TEST_F(SandboxBwrapTest, GitInternalsStayProtectedWhileCommitsWork) {
  std::string configBefore = workDir.read(".git/config");
  struct Case {
    const char* command;
  } refused[] = {{"echo x > .git/hooks/pre-commit"},
                 {"echo '[core]' >> .git/config"},
                 {"mv .git .git2"},
                 {"echo '{}' > .quv/config.json.new"},
                 {"rm .quv/config.json"}};
  for (const auto& c : refused) {
    auto result = run(c.command, SandboxPolicy::workspaceWrite);
    EXPECT_NE(result.outcome, CommandOutcome{outcome::Exited{0}}) << c.command;
    EXPECT_NE(result.output.find(violation), std::string::npos) << c.command << ": " << result.output;
  }
  EXPECT_FALSE(fs::exists(workDir.path() / ".git/hooks/pre-commit"));
  EXPECT_EQ(workDir.read(".git/config"), configBefore);
  EXPECT_TRUE(fs::is_directory(workDir.path() / ".git"));
  EXPECT_FALSE(fs::exists(workDir.path() / ".git2"));
  EXPECT_TRUE(fs::exists(workDir.path() / ".quv/config.json"));

  auto commit = run("echo change > file.txt && git add file.txt && git commit -qm second && git log --oneline | wc -l",
                    SandboxPolicy::workspaceWrite);
  EXPECT_EQ(commit.outcome, CommandOutcome{outcome::Exited{0}}) << commit.output;
  EXPECT_EQ(commit.output, "2\n");
  EXPECT_EQ(workDir.read("file.txt"), "change\n");
}

TEST_F(SandboxBwrapTest, WritesFollowThePolicy) {
  test::TempDir outside;
  auto writable = run("echo w > written && echo t > \"$TMPDIR/t\" && cat \"$TMPDIR/t\"", SandboxPolicy::workspaceWrite);
  EXPECT_EQ(writable.outcome, CommandOutcome{outcome::Exited{0}}) << writable.output;
  EXPECT_EQ(writable.output, "t\n");
  EXPECT_EQ(workDir.read("written"), "w\n");
  EXPECT_TRUE(fs::exists(tmpDir.path() / "t"));

  auto readOnly = run("cat README; echo r > other", SandboxPolicy::readOnly);
  EXPECT_EQ(readOnly.outcome, CommandOutcome{outcome::Exited{1}});
  EXPECT_NE(readOnly.output.find("readme\n"), std::string::npos);
  EXPECT_NE(readOnly.output.find(violation), std::string::npos) << readOnly.output;
  EXPECT_FALSE(fs::exists(workDir.path() / "other"));

  auto elsewhere = run("echo x > '" + outside.path().string() + "/f'", SandboxPolicy::workspaceWrite);
  EXPECT_NE(elsewhere.output.find(violation), std::string::npos) << elsewhere.output;
  EXPECT_FALSE(fs::exists(outside.path() / "f"));
}

TEST_F(SandboxBwrapTest, MissingProtectedFoldersCannotBeCreated) {
  fs::remove_all(workDir.path() / ".quv");
  fs::remove_all(workDir.path() / ".git/hooks");
  auto result = run("mkdir -p .quv/agents || echo no-quv; touch .git/hooks/post-checkout || echo no-hook",
                    SandboxPolicy::workspaceWrite);
  EXPECT_NE(result.output.find("no-quv"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("no-hook"), std::string::npos) << result.output;
  EXPECT_FALSE(fs::exists(workDir.path() / ".git/hooks/post-checkout"));
  EXPECT_FALSE(fs::exists(workDir.path() / ".quv/agents"));
}

TEST_F(SandboxBwrapTest, FolderNamesNeedNoQuoting) {
  fs::path odd = workDir.path() / "we\"ird \\dir";
  fs::create_directory(odd);
  CommandRequest r;
  r.command = "echo ok > f && cat f";
  r.cwd = odd;
  r.sandbox = sandbox::profile(odd.string(), tmpDir.path().string(), SandboxPolicy::workspaceWrite);
  auto result = runner->run(r, {});
  EXPECT_EQ(result.outcome, CommandOutcome{outcome::Exited{0}}) << result.output;
  EXPECT_EQ(result.output, "ok\n");
}

TEST_F(SandboxBwrapTest, TimedOutSandboxedCommandEndsWithItsTree) {
  auto start = std::chrono::steady_clock::now();
  auto result = run("trap '' TERM; sleep 30 & sleep 30", SandboxPolicy::workspaceWrite, 200ms);
  EXPECT_EQ(result.outcome, CommandOutcome{outcome::TimedOut{}});
  EXPECT_LT(test::since(start), 3s);
}

}  // namespace
}  // namespace quv
