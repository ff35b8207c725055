// Init's git queries over real git in temporary repositories, and the six connection checks over real git,
// the fake glab and the in-memory GitLab.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/workflow/gitlab/gitlab_runner.h"
#include "engine/workflow/init/init_connect.h"
#include "engine/workflow/init/init_exec_git.h"
#include "engine/workflow/init/init_gitlab_adapter.h"
#include "engine/workflow/init/init_issue.h"
#include "shell_in.h"
#include "support/command_output.h"
#include "support/git_answer.h"
#include "support/fake_gitlab.h"
#include "support/in_memory_gitlab.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using namespace WorkflowInit;
using Strings = std::vector<std::string>;

constexpr char kHost[] = "gitlab.example.com";

using init_test::kCommit;
using init_test::shellIn;

TEST(InitGit, QueriesOverRealGit) {
  test::TempDir repo;
  const ExecGit git;
  shellIn(repo.path(), "git init -q -b main");
  EXPECT_EQ(git.head(repo.path(), {}).value(), "");
  EXPECT_EQ(git.remotes(repo.path(), {}).value(), Strings{});
  repo.write("a.txt", "a\n");
  repo.write("b.txt", "b\n");
  repo.write(".gitignore", "*.log\n");
  shellIn(repo.path(), "git add a.txt b.txt .gitignore && " + std::string(kCommit) + " -m one");
  shellIn(repo.path(), "git remote add origin https://gitlab.example.com/g/p.git && git remote add other x");
  EXPECT_EQ(git.head(repo.path(), {}).value().size(), 40u);
  EXPECT_EQ(git.remotes(repo.path(), {}).value(), (Strings{"origin", "other"}));
  EXPECT_TRUE(sameDir(git.topLevel(repo.path(), {}).value(), repo.path()));
  EXPECT_TRUE(git.tracked(repo.path(), "a.txt", {}).value());
  EXPECT_FALSE(git.tracked(repo.path(), "new.txt", {}).value());
  EXPECT_TRUE(git.ignored(repo.path(), "x.log", {}).value());
  EXPECT_FALSE(git.ignored(repo.path(), "a.txt", {}).value());

  // A staged rename gives only its new path; a work-tree-only change its path; untracked files nothing.
  shellIn(repo.path(), "git mv a.txt moved.txt");
  repo.write("b.txt", "changed\n");
  repo.write("untracked.txt", "u\n");
  EXPECT_EQ(git.changed(repo.path(), {}).value(), (Strings{"b.txt", "moved.txt"}));

  test::TempDir outside;
  const auto ignored = git.ignored(outside.path(), "x", {});
  ASSERT_FALSE(ignored);
  EXPECT_EQ(describe(ignored.error()), "git check-ignore failed");
  const auto tracked = git.tracked(outside.path(), "x", {});
  ASSERT_FALSE(tracked);
  EXPECT_EQ(describe(tracked.error()), "git ls-files failed");
  EXPECT_EQ(describe(git.topLevel(outside.path(), {}).error()), "not a git work tree");
  EXPECT_EQ(describe(git.changed(outside.path(), {}).error()), "git status failed");
  EXPECT_EQ(describe(git.remotes(outside.path(), {}).error()), "git remote failed");
}

TEST(InitGit, ParsesStatusRecords) {
  using namespace std::string_literals;
  EXPECT_EQ(ExecGit::parseChanged("R  new.txt\0old.txt\0 M work.txt\0C  copy\0orig\0M  x\0"s),
            (Strings{"new.txt", "work.txt", "copy", "x"}));
  EXPECT_EQ(ExecGit::parseChanged(""), Strings{});
  EXPECT_EQ(ExecGit::parseChanged("ab\0 M ok\0"s), Strings{"ok"});
}

class InitConnect : public ::testing::Test {
 protected:
  void SetUp() override {
    glab.login(kHost, "alice");
    project = gitlab.addProject(kHost, "group/app", {{"alice", {30, 0}}});
    clone = root.path() / "app";
    fs::create_directories(clone);
    shellIn(clone, "git init -q -b main && git remote add origin https://gitlab.example.com/group/app.git");
  }

  Connected connected(const fs::path& dir, bool glabFound = true) const {
    const ClientPlatform platform(gitlab::GitLabClient(runner, std::nullopt, std::nullopt, clone, Environment{}));
    return connect(dir, git, platform, [glabFound] { return glabFound; });
  }

  static Strings stops(const Connected& c) {
    Strings out;
    for (const auto& result : c.results) {
      out.push_back(result.validator + (result.status == WorkflowCheckResult::Status::passed
                                            ? ""
                                            : " " + result.findings.at(0).code));
    }
    return out;
  }

  test::FakeGitLab glab;
  test::InMemoryGitLab gitlab{glab};
  test::TempDir root;
  fs::path clone;
  std::int64_t project = 0;
  ExecGit git;
  gitlab::Runner runner = gitlab::execRunner(glab.environment(), [] { return std::string(); });
};

const Strings kAllPassed = {"git-repository", "git-remote", "glab", "gitlab-project", "gitlab-access", "gitlab-user"};

TEST_F(InitConnect, AllSixPass) {
  const Connected c = connected(clone);
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(stops(c), kAllPassed);
  EXPECT_EQ(c.conn, (Connection{"group/app", 30, "alice"}));
  // A link to the top folder is the top folder.
  fs::create_directory_symlink(clone, root.path() / "link");
  EXPECT_TRUE(connected(root.path() / "link").ok);
}

TEST_F(InitConnect, StopsAtTheFirstFailingCheck) {
  fs::create_directory(clone / "sub");
  EXPECT_EQ(stops(connected(clone / "sub")), (Strings{"git-repository not_repository_root"}));
  test::TempDir plain;
  EXPECT_EQ(stops(connected(plain.path())), (Strings{"git-repository not_a_git_repository"}));
  EXPECT_EQ(stops(connected(clone, false)), (Strings{"git-repository", "git-remote", "glab glab_not_found"}));
  const Connected noGlab = connected(clone, false);
  EXPECT_EQ(noGlab.results.back().findings.at(0).message, "glab을 찾을 수 없다(PATH) — 다음: glab을 설치한 뒤 glab auth login");

  test::TempDir bare;
  shellIn(bare.path(), "git init -q");
  const Connected noRemote = connected(bare.path());
  EXPECT_EQ(stops(noRemote), (Strings{"git-repository", "git-remote no_remote"}));
  EXPECT_TRUE(noRemote.results.back().findings.at(0).message.starts_with("git 원격이 없다 — 다음: GitLab 프로젝트를 원격으로"));
  EXPECT_EQ(noRemote.conn, Connection{});
}

TEST_F(InitConnect, GitLabAnswers) {
  const Strings upToProject = {"git-repository", "git-remote", "glab"};
  const auto with = [&](std::string last) {
    Strings out = upToProject;
    out.push_back(std::move(last));
    return out;
  };
  gitlab.setAccess(project, "alice", {5, 0});  // below Guest: GitLab answers 403
  EXPECT_EQ(stops(connected(clone)), with("gitlab-project project_not_accessible"));
  gitlab.setAccess(project, "alice", {0, 0});  // not a member: 404
  EXPECT_EQ(stops(connected(clone)), with("gitlab-project project_not_accessible"));

  gitlab.setAccess(project, "alice", {20, 0});
  const Connected reporter = connected(clone);
  EXPECT_EQ(stops(reporter), (Strings{"git-repository", "git-remote", "glab", "gitlab-project",
                                      "gitlab-access insufficient_access"}));
  EXPECT_EQ(reporter.conn, (Connection{"group/app", 20, ""}));
  gitlab.setAccess(project, "alice", {0, 30});  // by the group
  EXPECT_TRUE(connected(clone).ok);

  for (const std::string user : {"a b", "x/y"}) {
    glab.login(kHost, user);
    gitlab.setAccess(project, user, {30, 0});
    const Connected odd = connected(clone);
    ASSERT_FALSE(odd.ok) << user;
    EXPECT_EQ(stops(odd).back(), "gitlab-user glab_unexpected_output") << user;
    EXPECT_EQ(odd.results.back().findings.at(0).message,
              "glab 호출이 실패했다: GitLab 사용자 이름의 꼴이 아니다 — 다음: glab auth status로 로그인 상태를 확인한다");
  }
  glab.logout(kHost);
  EXPECT_EQ(stops(connected(clone)), with("gitlab-project glab_not_logged_in"));
}

TEST_F(InitConnect, IssuesGoThroughTheClient) {
  const ClientIssues issues(gitlab::GitLabClient(runner, std::nullopt, std::nullopt, clone, Environment{}));
  const auto created = issues.create("New Target Project Initialization — group/app", "body", {"type::task"}, {});
  ASSERT_TRUE(created) << created.error().description();
  const auto read = issues.read(created->iid, {});
  ASSERT_TRUE(read) << read.error().description();
  EXPECT_EQ(read->title, "New Target Project Initialization — group/app");
  EXPECT_EQ(read->labels, std::vector<std::string>{"type::task"});
  const auto note = issues.note(created->iid, "result", {});
  ASSERT_TRUE(note) << note.error().description();
  EXPECT_GT(*note, 0);
  EXPECT_EQ(gitlab.issue(project, created->iid)->notes.back().body, "result");
  EXPECT_EQ(issues.read(999, {}).error().code, gitlab::Code::notFound);
}

TEST_F(InitConnect, TheInitializationIssueOverTheClient) {
  const ClientIssues issues(gitlab::GitLabClient(runner, std::nullopt, std::nullopt, clone, Environment{}));
  const std::string title = "New Target Project Initialization — group/app";
  const std::string body = "## Target\n\n- Repository: group/app\n- Mode: `copy-into-existing-target`\n";
  const CreatedIssue created = createIssue(issues, title, body);
  EXPECT_EQ(created.result, (WorkflowCheckResult{"initialization-issue", WorkflowCheckResult::Status::passed, {}}));
  const auto stored = gitlab.issue(project, created.iid);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->title, title);
  EXPECT_EQ(stored->description, body);
  EXPECT_TRUE(stored->labels.empty());

  glab.logout(kHost);
  const CreatedIssue refused = createIssue(issues, title, body);
  EXPECT_EQ(refused.iid, 0);
  EXPECT_EQ(refused.result.status, WorkflowCheckResult::Status::blocked);
  EXPECT_EQ(refused.result.findings.at(0).code, "issue_create_failed");
  EXPECT_EQ(refused.result.findings.at(0).message.rfind("glab_not_logged_in", 0), 0u)
      << refused.result.findings.at(0).message;
}

TEST(InitPlatformStop, EveryCode) {
  using gitlab::Code;
  const std::vector<std::pair<Code, std::string>> cases = {
      {Code::notInstalled, "glab_not_found"},         {Code::notLoggedIn, "glab_not_logged_in"},
      {Code::forbidden, "project_not_accessible"},    {Code::notFound, "project_not_accessible"},
      {Code::failed, "glab_failed"},                  {Code::unreachable, "gitlab_unreachable"},
      {Code::badOutput, "glab_unexpected_output"},
  };
  for (const auto& [code, want] : cases) {
    const WorkflowCheckResult result = platformStop("gitlab-project", gitlab::Failure{code, "token  glpat-abcdefghijklmnopqrst\nend", 0});
    EXPECT_EQ(result.validator, "gitlab-project");
    EXPECT_EQ(result.status, WorkflowCheckResult::Status::blocked);
    ASSERT_EQ(result.findings.size(), 1u);
    EXPECT_EQ(result.findings[0].code, want);
    EXPECT_FALSE(result.findings[0].path);
    EXPECT_EQ(result.findings[0].message.find("glpat-abcdefghijklmnopqrst"), std::string::npos);
  }
  EXPECT_EQ(platformStop("x", gitlab::Failure{Code::failed, "", 0}).findings[0].message,
            "glab 호출이 실패했다: 출력 없음 — 다음: glab auth status로 로그인 상태를 확인한다");
}

}  // namespace
}  // namespace quv::workflow
