// The sandbox with real bubblewrap keeps every git folder below the working folder (nested repositories,
// submodules, worktrees) and the protected files other tools run read-only under workspace-write, leaves
// everything else writable, and gives the read-only profile no network.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>

#include "engine/proc/pipe_command_runner.h"
#include "engine/proc/sandbox.h"
#include "proc_test_util.h"
#include "support/bwrap_bash.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class SandboxProtection : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sandbox::detect().available) GTEST_SKIP() << "bubblewrap cannot run here";
    work = fs::canonical(workDir.path()).string();
    runner = std::make_unique<PipeCommandRunner>("/bin/bash", std::nullopt, PipeCommandRunner::Options{});
    // The set-up runs in bubblewrap too, with the folder writable and nothing protected.
    test::BwrapOptions options;
    options.scratch = work;
    options.cwd = work;
    options.env = {"PATH=/usr/bin:/bin", "HOME=" + work};
    const auto made = test::bwrapBash(
        "git init -q . && git config user.name t && git config user.email t@example.com && echo r > README && "
        "git add README && git commit -qm one && git init -q nested && mkdir -p a/b/c && git init -q a/b/c && "
        "mkdir -p .git/modules/lib/hooks lib .git/worktrees/wt .git/info .git/objects/info src node_modules/x && "
        "echo '[core]' > .git/modules/lib/config && echo 'gitdir: ../.git/modules/lib' > lib/.git && "
        "touch .git/worktrees/wt/config.worktree .git/config.worktree .git/info/attributes "
        ".git/objects/info/alternates && mkdir -p .vscode .claude .husky .github/workflows && "
        "echo '{}' > .vscode/settings.json && echo '{}' > .claude/settings.json && echo x > .husky/pre-commit && "
        "echo ci > .github/workflows/ci.yml && echo 'export A=1' > .envrc && echo a > AGENTS.md && "
        "echo '[user]' > .gitconfig && echo r > .gdbinit && echo r > .bashrc && echo 'all:' > Makefile && "
        "echo '{}' > package.json && echo '{}' > node_modules/x/index.js",
        options);
    ASSERT_EQ(made.status, 0) << made.output;
  }

  CommandResult run(const std::string& command, SandboxPolicy policy) {
    CommandRequest r;
    r.command = command;
    r.cwd = work;
    r.timeout = 20s;
    r.sandbox = sandbox::profile(work, tmpDir.path().string(), policy);
    return runner->run(r, {});
  }

  test::TempDir workDir;
  test::TempDir tmpDir;
  std::string work;
  std::unique_ptr<PipeCommandRunner> runner;
};

TEST_F(SandboxProtection, EveryGitFolderAndProtectedFileIsRefusedTheRestIsWritable) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"nested/.git/config", "echo x >> nested/.git/config"},
      {"nested/.git/hooks/pre-commit", "echo x > nested/.git/hooks/pre-commit"},
      {"a/b/c/.git/config", "echo x >> a/b/c/.git/config"},
      {"a/b/c/.git/hooks/post-checkout", "echo x > a/b/c/.git/hooks/post-checkout"},
      {".git/modules/lib/hooks/post-checkout", "echo x > .git/modules/lib/hooks/post-checkout"},
      {".git/modules/lib/config", "echo x >> .git/modules/lib/config"},
      {".git/worktrees/wt/config.worktree", "echo x >> .git/worktrees/wt/config.worktree"},
      {".git/config.worktree", "echo x >> .git/config.worktree"},
      {".git/info/attributes", "echo x >> .git/info/attributes"},
      {".git/objects/info/alternates", "echo x >> .git/objects/info/alternates"},
      {".git/config", "echo x >> .git/config"},
      {".git/hooks/pre-commit", "echo x > .git/hooks/pre-commit"},
      {"lib/.git", "echo 'gitdir: /tmp' > lib/.git"},
      {"nested/.git/config", "mv nested/.git nested/moved"},
      {".vscode/settings.json", "echo x >> .vscode/settings.json"},
      {".vscode/tasks.json", "echo x > .vscode/tasks.json"},
      {".claude/settings.json", "echo x >> .claude/settings.json"},
      {".husky/pre-commit", "echo x >> .husky/pre-commit"},
      {".envrc", "echo x >> .envrc"},
      {".github/workflows/ci.yml", "echo x >> .github/workflows/ci.yml"},
      {".github/workflows/new.yml", "echo x > .github/workflows/new.yml"},
      {".gdbinit", "echo x >> .gdbinit"},
      {".bashrc", "echo x >> .bashrc"},
      {"AGENTS.md", "echo x >> AGENTS.md"},
      {".gitconfig", "echo x >> .gitconfig"},
  };
  for (const auto& [path, command] : refused) {
    SCOPED_TRACE(command);
    const fs::path target = fs::path(work) / path;
    const bool existed = fs::exists(target);
    const std::string before = existed ? workDir.read(path) : "";
    const CommandResult result = run(command, SandboxPolicy::workspaceWrite);
    EXPECT_NE(result.outcome, CommandOutcome{outcome::Exited{0}}) << result.output;
    if (existed) {
      EXPECT_TRUE(fs::exists(target));
      EXPECT_EQ(workDir.read(path), before);
    } else {
      EXPECT_FALSE(fs::exists(target));
    }
  }
  EXPECT_TRUE(fs::is_directory(fs::path(work) / "nested/.git"));
  EXPECT_FALSE(fs::exists(fs::path(work) / "nested/moved"));

  // Everything else inside the folder stays writable, commits included.
  const CommandResult writes = run(
      "echo x > src/new.c && echo x >> README && mkdir -p build && echo x > build/out && echo x > nested/file && "
      "echo x >> package.json && echo x >> Makefile && echo x > node_modules/x/more.js && echo x > .github/other.yml && "
      "git add src/new.c && git commit -qm two && git -C nested add file && git -C nested -c user.name=t "
      "-c user.email=t@example.com commit -qm first && echo ok",
      SandboxPolicy::workspaceWrite);
  EXPECT_EQ(writes.output, "ok\n");
  EXPECT_EQ(workDir.read("build/out"), "x\n");
  EXPECT_EQ(workDir.read("package.json"), "{}\nx\n");
}

TEST_F(SandboxProtection, PlanModeReachesNoLoopbackListener) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t size = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  const std::string connect = "echo hi > /dev/tcp/127.0.0.1/" + std::to_string(ntohs(address.sin_port)) + " && echo sent";
  const auto accepted = [&] {
    int count = 0;
    for (int fd; (fd = ::accept(listener, nullptr, nullptr)) >= 0; ++count) ::close(fd);
    return count;
  };
  EXPECT_NE(run(connect, SandboxPolicy::readOnly).output.find("sent"), 0u);
  EXPECT_EQ(accepted(), 0);
  // The workspace-write profile keeps loopback and the network as before.
  EXPECT_EQ(run(connect, SandboxPolicy::workspaceWrite).output, "sent\n");
  EXPECT_EQ(accepted(), 1);
  ::close(listener);
}

// A folder too deep to look through in time: the command gets the read-only profile, never one with a
// repository it did not see left writable.
TEST(SandboxWalk, AFolderBeyondTheWalkRunsReadOnly) {
  test::TempDir dir;
  const std::string w = fs::canonical(dir.path()).string();
  fs::create_directories(dir.path() / "1/2/3/4/5/6/7/8/9/10/11/12/13/14/.git/hooks");
  const SandboxProfile deep = sandbox::profile(w, "/nonexistent-tmp", SandboxPolicy::workspaceWrite);
  EXPECT_TRUE(deep.narrowed);
  EXPECT_EQ(deep, [&] {
    SandboxProfile readOnly = sandbox::profile(w, "/nonexistent-tmp", SandboxPolicy::readOnly);
    readOnly.narrowed = true;
    return readOnly;
  }());
  fs::remove_all(dir.path() / "1/2/3/4/5/6");
  EXPECT_FALSE(sandbox::profile(w, "/nonexistent-tmp", SandboxPolicy::workspaceWrite).narrowed);
}

}  // namespace
}  // namespace quv
