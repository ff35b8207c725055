#include "engine/policy/prompts/project_context.h"

#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/base/isotime.h"
#include "engine/base/text.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

namespace fs = std::filesystem;
using project_context::InstructionFile;

// 2025-03-14 12:00 UTC: the same calendar day in every time zone from -11 to +11 hours.
const WallTime kNoon = WallTime{std::chrono::seconds(1741953600)};

void git(const fs::path& in, const std::string& args) {
  const std::string command = "cd '" + in.string() +
                              "' && GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 git -c user.name=t "
                              "-c user.email=t@example.com -c init.defaultBranch=main " +
                              args + " 2>/dev/null >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string lastEnvLine(const std::string& env) {
  auto end = env.rfind("\n</env>");
  auto start = env.rfind('\n', end - 1);
  return env.substr(start + 1, end - start - 1);
}

TEST(ProjectContextGit, BranchesOfRealRepositoriesAndWorktrees) {
  test::TempDir dir;
  const fs::path repo = dir.path() / "repo";
  fs::create_directories(repo / "src" / "deep");
  git(repo, "init");
  dir.write("repo/README", "x\n");
  git(repo, "add README && git -c user.name=t -c user.email=t@example.com commit -m first");

  EXPECT_EQ(project_context::gitRoot((repo / "src" / "deep").string()), repo.string());
  EXPECT_EQ(project_context::gitBranch((repo / "src" / "deep").string()), "main");

  git(repo, "worktree add -b feature/x ../wt");
  EXPECT_EQ(project_context::gitBranch((dir.path() / "wt").string()), "feature/x");
  const std::string env = project_context::environment((dir.path() / "wt").string(), kNoon, "Linux 6.1 x86_64");
  EXPECT_EQ(env, "<env>\nworking directory: " + (dir.path() / "wt").string() +
                     "\nplatform: Linux 6.1 x86_64\ndate: 2025-03-14\ngit branch: feature/x\n</env>");

  git(repo, "checkout --detach");
  git(repo, "rev-parse HEAD | tee ../head.txt");
  const std::string sha(text::trim(dir.read("head.txt"), text::TrimSet::whitespacesAndNewlines));
  EXPECT_EQ(lastEnvLine(project_context::environment(repo.string(), kNoon, "p")),
            "git branch: none (detached HEAD at " + sha.substr(0, 7) + ")");
}

TEST(ProjectContextGit, HandMadeGitFiles) {
  test::TempDir dir;
  dir.write("main/.git/worktrees/w/HEAD", "ref: refs/heads/feature/x\n");
  dir.write("main/w/.git", "# a comment\ngitdir: ../.git/worktrees/w  \n");
  dir.write("detached/.git/HEAD", "0123456789abcdef0123456789abcdef01234567\n");
  dir.write("other-ref/.git/HEAD", "ref: refs/remotes/origin/main\n");
  dir.write("no-line/.git", "nothing here\n");
  dir.write("no-head/.git", "gitdir: /nonexistent/place\n");
  fs::create_directories(dir.path() / "plain");
  struct Case {
    std::string folder;
    std::optional<std::string> branch;
  };
  const std::vector<Case> cases = {
      {"main/w", "feature/x"},
      {"detached", "none (detached HEAD at 0123456)"},
      {"other-ref", "refs/remotes/origin/main"},
      {"no-line", "unknown"},
      {"no-head", "unknown"},
  };
  for (const auto& c : cases) {
    const std::string folder = (dir.path() / c.folder).string();
    EXPECT_EQ(project_context::gitBranch(folder), c.branch) << c.folder;
    // The load keeps the root it found, and the preamble reads the branch from there.
    const project_context::Loaded loaded = project_context::load(std::nullopt, folder);
    EXPECT_EQ(loaded.gitRoot, folder) << c.folder;
    EXPECT_EQ(lastEnvLine(project_context::preamble(loaded, folder, kNoon, "p")), "git branch: " + *c.branch)
        << c.folder;
  }
  const std::string plain = (dir.path() / "plain").string();
  if (!project_context::gitRoot(plain)) {  // the temporary folder may sit in a repository
    EXPECT_EQ(lastEnvLine(project_context::environment(plain, kNoon, "p")), "git: not a git repository");
    const project_context::Loaded loaded = project_context::load(std::nullopt, plain);
    EXPECT_EQ(loaded.gitRoot, std::nullopt);
    EXPECT_EQ(lastEnvLine(project_context::preamble(loaded, plain, kNoon, "p")), "git: not a git repository");
  }
}

TEST(ProjectContextLoad, FolderSearchAndPreamble) {
  test::TempDir dir;
  const fs::path root = dir.path() / "repo";
  fs::create_directories(root / ".git");
  dir.write("repo/AGENTS.md", "\n  top rules  \n");
  dir.write("repo/mid/QUV.md", "never read: between root and cwd");
  const std::string quv(40000, 'q');
  dir.write("repo/mid/cwd/QUV.md", quv);
  dir.write("repo/mid/cwd/AGENTS.md", " \n\t\n");
  const fs::path user = dir.write("user/QUV.md", "mine");
  const std::string cwd = (root / "mid" / "cwd").string() + "/./";

  auto loaded = project_context::load(user.string(), cwd);
  EXPECT_TRUE(loaded.skipped.empty());
  ASSERT_EQ(loaded.files.size(), 3u);
  EXPECT_EQ(loaded.files[0], (InstructionFile{user.string(), "mine", false}));
  EXPECT_EQ(loaded.files[1], (InstructionFile{(root / "AGENTS.md").string(), "top rules", false}));
  EXPECT_EQ(loaded.files[2], (InstructionFile{(root / "mid/cwd/QUV.md").string(), std::string(32768, 'q'), true}));

  const std::string preamble = project_context::preamble(std::nullopt, cwd, kNoon, "p");
  EXPECT_TRUE(preamble.ends_with("\n\n<instructions file=\"" + (root / "mid/cwd/QUV.md").string() + "\">\n" +
                                 std::string(32768, 'q') + "\n[truncated at 32 KiB]\n</instructions>"));
  EXPECT_NE(preamble.find("</env>\n\n<instructions file=\"" + (root / "AGENTS.md").string() +
                          "\">\ntop rules\n</instructions>\n\n"),
            std::string::npos);
  EXPECT_EQ(preamble.find("between root and cwd"), std::string::npos);
}

TEST(ProjectContextLoad, CutsInsideACharacterAndExactSizes) {
  test::TempDir dir;
  fs::create_directories(dir.path() / ".git");
  // 32,767 ASCII bytes and a three-byte character across the cut.
  dir.write("AGENTS.md", std::string(32767, 'a') + "\u20AC" + std::string(100, 'b'));
  dir.write("QUV.md", std::string(32768, 'c'));
  auto files = project_context::instructionFiles(std::nullopt, dir.path().string());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].text, std::string(32767, 'a'));
  EXPECT_TRUE(files[0].truncated);
  EXPECT_EQ(files[1].text.size(), 32768u);
  EXPECT_FALSE(files[1].truncated);
}

TEST(ProjectContextLoad, LinksDenialsTrustAndDuplicates) {
  test::TempDir dir;
  const fs::path repo = dir.path() / "repo";
  fs::create_directories(repo / ".git");
  dir.write("repo/docs/rules.md", "linked inside");
  dir.write("outside/secret.md", "outside text");
  fs::create_symlink(repo / "docs" / "rules.md", repo / "AGENTS.md");
  fs::create_symlink(dir.path() / "outside" / "secret.md", repo / "QUV.md");
  fs::create_directories(repo / "sub");
  fs::create_symlink(repo / "missing.md", repo / "sub" / "AGENTS.md");
  EXPECT_TRUE(project_context::load(std::nullopt, (repo / "sub").string()).skipped.size() == 1u)
      << "a dangling link is no file: only the top's QUV.md is named";

  auto loaded = project_context::load(std::nullopt, repo.string());
  ASSERT_EQ(loaded.files.size(), 1u);
  EXPECT_EQ(loaded.files[0].path, (repo / "AGENTS.md").string());
  EXPECT_EQ(loaded.files[0].text, "linked inside");
  EXPECT_EQ(loaded.skipped, std::vector<std::string>{(repo / "QUV.md").string()});
  EXPECT_EQ(project_context::skippedNotice(loaded.skipped),
            "instruction files not loaded (a link out of the folder, or a Read deny rule): QUV.md");
  EXPECT_FALSE(project_context::skippedNotice({}).has_value());

  // The user's own file may lead anywhere; the same path is read once.
  auto withUser = project_context::load((repo / "QUV.md").string(), repo.string());
  ASSERT_EQ(withUser.files.size(), 2u);
  EXPECT_EQ(withUser.files[0].text, "outside text");
  EXPECT_TRUE(withUser.skipped.empty());

  // A Read deny rule names even an empty file.
  test::TempDir plain;
  fs::create_directories(plain.path() / ".git");
  plain.write("AGENTS.md", "");
  plain.write("QUV.md", "kept");
  const std::string denied = (plain.path() / "AGENTS.md").string();
  auto skipDenied = [&](const std::string& path) { return path == denied; };
  auto deniedLoad = project_context::load(std::nullopt, plain.path().string(), skipDenied);
  EXPECT_EQ(deniedLoad.skipped, std::vector<std::string>{denied});
  ASSERT_EQ(deniedLoad.files.size(), 1u);
  EXPECT_EQ(deniedLoad.files[0].text, "kept");

  // An untrusted folder gives the model none of its own files; the user's file still counts.
  const fs::path user = dir.write("user.md", "user rules");
  auto untrusted = project_context::load(user.string(), plain.path().string(), {},
                                        [](const std::string&) { return false; });
  ASSERT_EQ(untrusted.files.size(), 1u);
  EXPECT_EQ(untrusted.files[0].text, "user rules");
}

TEST(ProjectContextLinks, LinkInside) {
  test::TempDir dir;
  dir.write("in/file", "x");
  dir.write("out/file", "y");
  fs::create_directories(dir.path() / "in" / "sub");
  fs::create_symlink(dir.path() / "in" / "file", dir.path() / "in" / "good");
  fs::create_symlink(dir.path() / "out" / "file", dir.path() / "in" / "bad");
  fs::create_symlink(dir.path() / "in" / "sub", dir.path() / "in" / "folder");
  fs::create_symlink(dir.path() / "in" / "missing", dir.path() / "in" / "dangling");
  const std::vector<std::string> folders{(dir.path() / "nowhere").string(), (dir.path() / "in").string()};
  EXPECT_TRUE(project_context::linkInside((dir.path() / "in" / "file").string(), folders));
  EXPECT_TRUE(project_context::linkInside((dir.path() / "in" / "good").string(), folders));
  EXPECT_FALSE(project_context::linkInside((dir.path() / "in" / "bad").string(), folders));
  EXPECT_FALSE(project_context::linkInside((dir.path() / "in" / "folder").string(), folders));
  EXPECT_FALSE(project_context::linkInside((dir.path() / "in" / "dangling").string(), folders));
  EXPECT_FALSE(project_context::linkInside((dir.path() / "in" / "absent").string(), folders));
  EXPECT_TRUE(project_context::linkInside((dir.path() / "in" / "bad").string(), {"/"}));
}

TEST(ProjectContextPlatform, NamesTheKernelAndMachine) {
  const std::string platform = project_context::platform();
  EXPECT_TRUE(platform.starts_with("Linux ")) << platform;
  auto regexLike = platform.substr(6);
  auto space = regexLike.find(' ');
  ASSERT_NE(space, std::string::npos);
  const std::string version = regexLike.substr(0, space);
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 1) << version;
  EXPECT_FALSE(regexLike.substr(space + 1).empty());
}

}  // namespace
}  // namespace quv
