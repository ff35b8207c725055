// Under workspace-write a protected entry that does not exist yet cannot be made either: in a git folder
// (attributes, alternates, a worktree's or a submodule's configuration, commondir) and at the top of the
// project (.envrc, .vscode, agent files, CI workflows). The run holds each place with a placeholder that is
// gone from the host afterwards, never takes a file someone else put there, and git's own writes (add,
// commit, stash) still work. Real bubblewrap, bash and git.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "engine/proc/pipe_command_runner.h"
#include "engine/proc/sandbox.h"
#include "support/bwrap_bash.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Every path below the folder, with "/" after a folder's name and a file's size after its name.
std::set<std::string> listing(const fs::path& root) {
  std::set<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      out.insert(relative + " -> link");
    } else if (it->is_directory()) {
      out.insert(relative + "/");
    } else {
      out.insert(relative + " " + std::to_string(it->file_size()));
    }
  }
  return out;
}

class SandboxPlaceholders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!sandbox::detect().available) GTEST_SKIP() << "bubblewrap cannot run here";
    work = fs::canonical(workDir.path()).string();
    runner = std::make_unique<PipeCommandRunner>("/bin/bash", std::nullopt, PipeCommandRunner::Options{});
    // A repository with a linked worktree and a submodule's git folder, made with real git, the folders the
    // cases look at taken away. The set-up runs in bubblewrap too, with nothing protected.
    test::BwrapOptions options;
    options.scratch = work;
    options.cwd = work;
    options.env = {"PATH=/usr/bin:/bin", "HOME=" + work};
    const auto made = test::bwrapBash(
        "git init -q . && git config user.name t && git config user.email t@example.com && echo r > README && "
        "printf 'wt/\\nlib/\\n' > .gitignore && git add README .gitignore && git commit -qm one && "
        "git worktree add -q wt && "
        "mkdir -p .git/modules && git init -q --separate-git-dir \"$PWD/.git/modules/lib\" lib && "
        "rm .git/modules/lib/config && "
        "rm -rf .git/info .git/objects/info .git/modules/lib/info",
        options);
    ASSERT_EQ(made.status, 0) << made.output;
  }

  CommandResult run(const std::string& command) {
    CommandRequest r;
    r.command = command;
    r.cwd = work;
    r.timeout = 20s;
    r.sandbox = sandbox::profile(work, tmpDir.path().string(), SandboxPolicy::workspaceWrite);
    return runner->run(r, {});
  }

  test::TempDir workDir;
  test::TempDir tmpDir;
  std::string work;
  std::unique_ptr<PipeCommandRunner> runner;
};

TEST_F(SandboxPlaceholders, AMissingProtectedEntryCannotBeMadeAndLeavesNothingBehind) {
  struct Case {
    std::string path;     // what must not appear
    std::string command;  // one way to make it
  };
  const std::vector<Case> cases = {
      {".git/info/attributes", "mkdir -p .git/info && echo '* filter=x' > .git/info/attributes"},
      {".git/info/attributes", "mv .git/info .git/moved && mkdir .git/info && echo x > .git/info/attributes"},
      {".git/config.worktree", "echo '[core]' > .git/config.worktree"},
      {".git/config.worktree", "rm -f .git/config.worktree; echo '[core]' > .git/config.worktree"},
      {".git/commondir", "echo /tmp/elsewhere > .git/commondir"},
      {".git/objects/info/alternates", "mkdir -p .git/objects/info && echo /tmp > .git/objects/info/alternates"},
      {".git/objects/info/alternates", "mv .git/objects .git/o2 && mkdir -p .git/objects/info && echo x > "
                                       ".git/objects/info/alternates"},
      {".git/modules/lib/config", "echo '[core]' > .git/modules/lib/config"},
      {".git/modules/lib/config", "mv .git/modules/lib .git/modules/moved && mkdir .git/modules/lib && echo x > "
                                  ".git/modules/lib/config"},
      {".git/modules/lib/info/attributes",
       "mkdir -p .git/modules/lib/info && echo x > .git/modules/lib/info/attributes"},
      {".git/worktrees/wt/config", "echo '[core]' > .git/worktrees/wt/config"},
      {".git/worktrees/wt/config", "mv .git/worktrees/wt .git/worktrees/moved && mkdir .git/worktrees/wt && echo x "
                                   "> .git/worktrees/wt/config"},
      {".git/worktrees/wt/config.worktree", "echo '[core]' > .git/worktrees/wt/config.worktree"},
      {".vscode/settings.json", "mkdir -p .vscode && echo '{}' > .vscode/settings.json"},
      {".envrc", "echo 'export A=1' > .envrc"},
      {".envrc", "rm -f .envrc; ln -s /tmp/x .envrc"},
      {"AGENTS.md", "echo x > AGENTS.md"},
      {"CLAUDE.md", "echo x > CLAUDE.md"},
      {".mcp.json", "echo '{}' > .mcp.json"},
      {".gitconfig", "echo '[core]' > .gitconfig"},
      {".husky/pre-commit", "mkdir -p .husky && echo x > .husky/pre-commit"},
      {".github/workflows/ci.yml", "mkdir -p .github/workflows && echo x > .github/workflows/ci.yml"},
      {".github/workflows/ci.yml", "mv .github .moved && mkdir -p .github/workflows && echo x > "
                                   ".github/workflows/ci.yml"},
      {".quv/config.json", "mkdir -p .quv && echo '{}' > .quv/config.json"},
  };
  // Before any run: the same command unconfined really makes the file.
  {
    test::TempDir scratch;
    test::BwrapOptions options;
    options.scratch = fs::canonical(scratch.path());
    options.cwd = options.scratch;
    options.env = {"PATH=/usr/bin:/bin"};
    ASSERT_EQ(test::bwrapBash("mkdir -p .git && echo x > .envrc && echo x > .git/config.worktree", options).status, 0);
    EXPECT_TRUE(fs::exists(scratch.path() / ".envrc"));
  }
  const std::set<std::string> before = listing(work);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const CommandResult result = run(c.command);
    EXPECT_NE(result.outcome, CommandOutcome{outcome::Exited{0}}) << result.output;
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(work) / c.path))) << c.path;
    // No placeholder stays on the host and nothing was moved.
    EXPECT_EQ(listing(work), before);
  }
}

TEST_F(SandboxPlaceholders, GitAddCommitAndStashWorkWithThePlaceholdersInPlace) {
  const std::set<std::string> before = listing(work);
  const CommandResult result = run(
      "echo a > new.c && git add new.c && git commit -qm two && echo b >> README && git stash -q && "
      "git stash list | wc -l && git stash pop -q && git -C wt commit -q --allow-empty -m three && "
      "git status --porcelain");
  EXPECT_EQ(result.output, "1\n M README\n");
  EXPECT_EQ(result.outcome, CommandOutcome{outcome::Exited{0}});
  // The commits are there and the protected places are empty again.
  test::BwrapOptions options;
  options.scratch = work;
  options.cwd = work;
  options.env = {"PATH=/usr/bin:/bin", "HOME=" + work};
  EXPECT_EQ(test::bwrapBash("git rev-list --count HEAD && git -C wt rev-list --count HEAD", options).output, "2\n2\n");
  for (const char* path : {".envrc", ".vscode", ".git/info", ".git/commondir", ".git/config.worktree",
                           ".git/objects/info/alternates", ".git/worktrees/wt/config", ".quv", "AGENTS.md"}) {
    EXPECT_FALSE(fs::exists(fs::path(work) / path)) << path;
  }
  const std::set<std::string> after = listing(work);
  EXPECT_TRUE(after.contains("new.c 2"));
  EXPECT_FALSE(after.contains(".git/info/"));
  EXPECT_LE(before.size(), after.size());
}

// The hold without bubblewrap: overlapping runs share a placeholder, the last one removes it, and a file
// someone else put at the place in the meantime stays.
TEST(PlaceholderHold, SharedByOverlappingRunsAndNeverTakesAnotherFile) {
  test::TempDir dir;
  const std::string w = fs::canonical(dir.path()).string();
  fs::create_directories(dir.path() / ".git/objects");
  const SandboxProfile first = sandbox::profile(w, "/nonexistent-tmp", SandboxPolicy::workspaceWrite);
  const auto holds = [&](const SandboxProfile& profile, const std::string& path) {
    return std::any_of(profile.placeholders.begin(), profile.placeholders.end(),
                       [&](const SandboxPlaceholder& p) { return p.path == w + "/" + path; });
  };
  ASSERT_TRUE(holds(first, ".envrc"));
  ASSERT_TRUE(holds(first, ".git/info"));  // the folder on the way first
  ASSERT_TRUE(holds(first, ".git/info/attributes"));
  {
    const sandbox::PlaceholderHold one(&first);
    EXPECT_TRUE(fs::is_directory(dir.path() / ".envrc"));  // in the work tree every placeholder is a folder
    EXPECT_EQ(dir.read(".git/commondir"), ".");
    // A profile made while the first run holds them holds them too.
    const SandboxProfile second = sandbox::profile(w, "/nonexistent-tmp", SandboxPolicy::workspaceWrite);
    EXPECT_EQ(second.placeholders, first.placeholders);
    {
      const sandbox::PlaceholderHold two(&second);
    }
    EXPECT_TRUE(fs::exists(dir.path() / ".envrc"));
    // Someone puts a file of their own where a placeholder was, empty as it was.
    fs::remove(dir.path() / ".envrc");
    dir.write(".envrc", "");
    dir.write(".git/info/attributes", "* text\n");
  }
  EXPECT_TRUE(fs::exists(dir.path() / ".envrc"));
  EXPECT_EQ(dir.read(".git/info/attributes"), "* text\n");
  EXPECT_TRUE(fs::is_directory(dir.path() / ".git/info"));  // not empty
  EXPECT_FALSE(fs::exists(dir.path() / ".git/commondir"));
  EXPECT_FALSE(fs::exists(dir.path() / ".vscode"));
  EXPECT_FALSE(fs::exists(dir.path() / ".quv"));
  // A file the user has is bound, not held.
  EXPECT_FALSE(holds(sandbox::profile(w, "/nonexistent-tmp", SandboxPolicy::workspaceWrite), ".envrc"));
}

}  // namespace
}  // namespace quv
