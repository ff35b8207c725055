// Member folders hidden from the orchestrator's repository through its info/exclude, with real git: a plain
// repository, a linked worktree, no repository, repeats, an exclude file without its final line feed, and
// folder names holding the ignore rules' special characters.
#include <gtest/gtest.h>

#include "engine/proc/process_spawn.h"
#include "engine/workflow/gitlab/gitlab_git.h"
#include "engine/workgroups/workgroup_back_project.h"
#include "support/temp_dir.h"

namespace quv::workgroup_back {
namespace {

std::string git(const std::filesystem::path& folder, std::vector<std::string> args) {
  Environment env = currentEnvironment();
  env["GIT_AUTHOR_NAME"] = env["GIT_COMMITTER_NAME"] = "t";
  env["GIT_AUTHOR_EMAIL"] = env["GIT_COMMITTER_EMAIL"] = "t@example.com";
  auto ran = workflow::gitlab::git(args, folder, env);
  EXPECT_TRUE(ran && ran->status == 0) << (ran ? ran->err : ran.error().describe());
  return ran ? ran->out : "";
}

// A repository at <tmp>/repo with one commit and two member projects inside it.
class WorkgroupBackExclude : public ::testing::Test {
 protected:
  void SetUp() override {
    repo = root.path() / "repo";
    root.write("repo/README", "x\n");
    root.write("repo/api/.quv/workflow.json", "{}");
    root.write("repo/web/app/.quv/workflow.json", "{}");
    git(repo, {"init", "-q", "-b", "main"});
    git(repo, {"add", "README"});
    git(repo, {"commit", "-q", "-m", "first"});
  }
  std::string status(const std::filesystem::path& folder) { return git(folder, {"status", "--porcelain"}); }
  test::TempDir root;
  std::filesystem::path repo;
};

TEST_F(WorkgroupBackExclude, PlainRepository) {
  EXPECT_EQ(status(repo), "?? api/\n?? web/\n");
  const std::string top = repo.string();
  const auto written = excludeFromParent(top, {top + "/api", top + "/api/", top + "/web/app", "/elsewhere/x"});
  EXPECT_EQ(written, (std::vector<std::string>{"/api/", "/web/app/"}));
  EXPECT_EQ(status(repo), "");
  EXPECT_EQ(root.read("repo/.git/info/exclude").substr(0, 1), "#");  // git's own sample lines stay
  const std::string before = root.read("repo/.git/info/exclude");
  EXPECT_NE(before.find("\n# quv workgroup members (each its own repository)\n/api/\n/web/app/\n"), std::string::npos);
  // A repeat writes nothing.
  EXPECT_EQ(excludeFromParent(top, {top + "/api"}), std::vector<std::string>{});
  EXPECT_EQ(root.read("repo/.git/info/exclude"), before);
  // From a folder below the top, git's relative answer is resolved against that folder.
  root.write("repo/web/other/.quv/workflow.json", "{}");
  EXPECT_EQ(excludeFromParent(top + "/web", {top + "/web/other"}), std::vector<std::string>{"/web/other/"});
  EXPECT_EQ(status(repo), "");
}

TEST_F(WorkgroupBackExclude, LinkedWorktree) {
  const auto linked = root.path() / "linked";
  git(repo, {"worktree", "add", "-q", linked.string()});
  root.write("linked/member/.quv/workflow.json", "{}");
  EXPECT_EQ(status(linked), "?? member/\n");
  EXPECT_EQ(excludeFromParent(linked.string(), {linked.string() + "/member"}), std::vector<std::string>{"/member/"});
  EXPECT_EQ(status(linked), "");
  EXPECT_NE(root.read("repo/.git/info/exclude").find("/member/\n"), std::string::npos);
}

TEST(WorkgroupBackExcludeOutside, NoRepositoryWritesNothing) {
  test::TempDir root;
  root.write("a/b/.quv/workflow.json", "{}");
  EXPECT_EQ(excludeFromParent((root.path() / "a").string(), {(root.path() / "a/b").string()}),
            std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(root.path() / "a/.git"));
}

TEST(WorkgroupBackAddExcludes, FileWithoutFinalLineFeedAndSpecials) {
  test::TempDir root;
  root.write("g/info/exclude", "*.log");
  const std::string top = (root.path() / "top").string();
  const std::string gitDir = (root.path() / "g").string();
  EXPECT_EQ(addExcludes(top + "/", gitDir, {top + "/a"}), std::vector<std::string>{"/a/"});
  EXPECT_EQ(root.read("g/info/exclude"), "*.log\n# quv workgroup members (each its own repository)\n/a/\n");
  EXPECT_EQ(addExcludes(top, gitDir, {top + "/b*[x]?\\", top + "/c  ", top + "/bad\nline", top + "/a"}),
            (std::vector<std::string>{"/b\\*\\[x]\\?\\\\/", "/c  /"}));
  EXPECT_EQ(root.read("g/info/exclude"),
            "*.log\n# quv workgroup members (each its own repository)\n/a/\n"
            "# quv workgroup members (each its own repository)\n/b\\*\\[x]\\?\\\\/\n/c  /\n");
  // A missing file and its folder are made.
  EXPECT_EQ(addExcludes(top, (root.path() / "fresh").string(), {top + "/a"}), std::vector<std::string>{"/a/"});
  EXPECT_EQ(root.read("fresh/info/exclude"), "# quv workgroup members (each its own repository)\n/a/\n");
}

// git itself reads the escaped entry as exactly that folder.
TEST_F(WorkgroupBackExclude, SpecialNamesIgnoreOnlyThemselves) {
  root.write("repo/m*x/.quv/workflow.json", "{}");
  root.write("repo/mAx/f", "");
  const std::string top = repo.string();
  EXPECT_EQ(excludeFromParent(top, {top + "/m*x", top + "/api", top + "/web"}).size(), 3u);
  EXPECT_EQ(status(repo), "?? mAx/\n");
}

}  // namespace
}  // namespace quv::workgroup_back
