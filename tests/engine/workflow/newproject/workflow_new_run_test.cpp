#include "engine/workflow/newproject/workflow_new_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/tools/workflow_project_dir.h"
#include "scripted_new_platform.h"
#include "support/temp_dir.h"

namespace quv::workflow::workflow_new {
namespace {

namespace fs = std::filesystem;
using Status = WorkflowCheckResult::Status;
using Strings = std::vector<std::string>;
using gitlab::Code;
using gitlab::Failure;

// Recording Env doubles; each may be made to fail by what it is asked.
struct Doubles {
  test::TempDir root;
  std::shared_ptr<ScriptedPlatform> platform = std::make_shared<ScriptedPlatform>();
  Strings gitCalls;
  std::string gitFailsOn;  // the first argument of the git run that fails
  std::map<std::string, Status> setupStatus;
  Status initStatus = Status::passed;
  Status issueStatus = Status::passed;
  std::string installBase = "https://x";
  bool glab = true;
  std::expected<Strings, std::string> hostList = Strings{"h"};
  bool identity = true;
  std::int64_t initIssue = 5;
  std::string initAgent = "CD01";
  std::string platformHost;            // the host the run asked a platform for
  std::optional<std::string> agentToInit;  // the agent ID handed to initialization
  std::vector<std::int64_t> issueNumbers;  // the numbers handed to the goal issue

  Env env() {
    Env e;
    e.cwd = root.path();
    e.glabFound = [this] { return glab; };
    e.hosts = [this](std::stop_token) { return hostList; };
    e.gitlab = [this](const std::string& host) {
      platformHost = host;
      return std::static_pointer_cast<const WorkflowNewPlatform>(platform);
    };
    e.git = [this](const fs::path&, const Strings& args, std::stop_token) -> std::expected<void, std::string> {
      std::string line;
      for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
      gitCalls.push_back(line);
      if (!gitFailsOn.empty() && line.starts_with(gitFailsOn)) return std::unexpected("fatal: token=glpat-abcdefghijklmnopqrstu");
      return {};
    };
    e.gitIdentitySet = [this](const fs::path&, std::stop_token) { return identity; };
    e.sshProtocol = [](const std::string&, std::stop_token) { return true; };
    e.initRun = [this](const fs::path&, const std::optional<std::string>& agent, const std::optional<std::string>&,
                       std::stop_token) {
      agentToInit = agent;
      WorkflowInit::Report r;
      r.issue = initIssue;
      r.agentID = initAgent;
      r.results = {{"init", initStatus, {}}};
      return r;
    };
    e.setupStep = [this](const fs::path&, const std::string& action, std::stop_token) {
      const Status s = setupStatus.contains(action) ? setupStatus.at(action) : Status::passed;
      return StepOutcome{s, action + " text"};
    };
    e.goalIssue = [this](const fs::path&, const std::string&, const std::string&, std::int64_t n, std::stop_token) {
      issueNumbers.push_back(n);
      return StepOutcome{issueStatus, "issue text"};
    };
    e.installBase = installBase;
    return e;
  }
};

Request approved() {
  return {.name = "app", .choice = workflow_new_core::Choice::group("team"), .agent = "CD01", .goal = " 목표 \n",
          .approved = true};
}

const std::string K = "만든 GitLab 프로젝트 team/app는 지우지 않았다 — ";

TEST(WorkflowNewRun, StepTable) {
  struct Case {
    std::string name;
    std::function<void(Doubles&)> arrange;
    std::string key;
    Status status;
    std::string code;
    std::string message;
    std::string next;
    std::size_t protectedCount;
    bool pushed;
    std::string variable;
    std::int64_t firstIssue;
  };
  const std::vector<Case> cases{
      {"all passed", [](Doubles&) {}, "first-issue", Status::passed, "", "", "", 2, true, "added", 6},
      {"variable present", [](Doubles& d) { d.platform->variablePresent = true; }, "first-issue", Status::passed, "",
       "", "", 2, true, "present", 6},
      {"git init fails", [](Doubles& d) { d.gitFailsOn = "init"; }, "git-setup", Status::failed, "git_failed",
       "fatal: token=<가림>", K + "폴더 .에서 git 원격을 맞춘 뒤 init을 실행한다", 0, false, "", 0},
      {"init fails", [](Doubles& d) { d.initStatus = Status::blocked; }, "init", Status::failed, "init_blocked",
       "init이 blocked로 끝났다(init 결과 참고)", K + "폴더 .에서 원인을 고친 뒤 init을 다시 실행한다(아직 push하지 않았다)", 0,
       false, "", 0},
      {"ci fails", [](Doubles& d) { d.setupStatus["ci"] = Status::notRun; }, "ci-files", Status::failed,
       "setup_ci_not_run", "ci text", K + "폴더 .에서 setup ci 뒤 커밋하고 main·develop을 push·보호한다(아직 push하지 않았다)",
       0, false, "", 0},
      {"commit fails", [](Doubles& d) { d.gitFailsOn = "add"; }, "git-commit", Status::failed, "git_failed",
       "fatal: token=<가림>", K + "폴더 .에서 커밋한 뒤 main과 develop을 push하고 보호한다", 0, false, "", 0},
      {"main push fails", [](Doubles& d) { d.gitFailsOn = "push -q -u"; }, "git-push", Status::failed, "push_failed",
       "fatal: token=<가림>", K + "폴더 .에서 git push -u origin main, git push origin main:develop 뒤 두 브랜치를 보호한다",
       0, false, "", 0},
      {"develop push fails", [](Doubles& d) { d.gitFailsOn = "push -q origin"; }, "git-push", Status::failed,
       "push_failed", "fatal: token=<가림>", K + "git push origin main:develop 뒤 main·develop을 보호한다", 0, true, "", 0},
      {"develop protection fails",
       [](Doubles& d) { d.platform->failing["protect develop"] = Failure{Code::forbidden, "403 Forbidden", 403}; },
       "branch-protection", Status::blocked, "glab_forbidden", "403 Forbidden",
       K + "GitLab에서 develop 브랜치를 보호한다(push·merge Maintainers, force push 끔)", 1, true, "", 0},
      {"labels fail", [](Doubles& d) { d.setupStatus["labels"] = Status::failed; }, "labels", Status::failed,
       "setup_labels_failed", "labels text",
       K + "폴더 .에서 setup labels, CI 변수 QUV_INSTALL_BASE_URL, setup protect를 차례로 한다", 2, true, "", 0},
      {"no install base", [](Doubles& d) { d.installBase.clear(); }, "ci-variable", Status::failed, "variable_failed",
       "이 빌드에는 quv 설치 주소가 없다", K + "CI 변수 QUV_INSTALL_BASE_URL를 넣은 뒤 폴더 .에서 setup protect를 한다", 2,
       true, "", 0},
      {"add forbidden",
       [](Doubles& d) { d.platform->failing["addVariable"] = Failure{Code::forbidden, "403", 403}; }, "ci-variable",
       Status::failed, "variable_failed",
       "CI 변수는 Maintainer 이상만 넣을 수 있다 — Maintainer가 GitLab 설정 > CI/CD > Variables에 "
       "QUV_INSTALL_BASE_URL(protected 끔)를 넣는다",
       K + "CI 변수 QUV_INSTALL_BASE_URL를 넣은 뒤 폴더 .에서 setup protect를 한다", 2, true, "", 0},
      {"merge checks fail", [](Doubles& d) { d.setupStatus["protect"] = Status::blocked; }, "merge-checks",
       Status::failed, "setup_protect_blocked", "protect text", K + "폴더 .에서 setup protect를 한다", 2, true, "added", 0},
      {"first issue fails", [](Doubles& d) { d.issueStatus = Status::failed; }, "first-issue", Status::failed,
       "first_issue_failed", "issue text", K + "목표를 나누는 첫 Issue를 직접 연다(WorkflowIssue draft·publish)", 2, true,
       "added", 0},
  };
  for (const Case& c : cases) {
    Doubles d;
    c.arrange(d);
    const Report r = run(d.env(), approved());
    ASSERT_FALSE(r.results.empty()) << c.name;
    const WorkflowCheckResult& last = r.results.back();
    EXPECT_EQ(last.validator, c.key) << c.name;
    EXPECT_EQ(last.status, c.status) << c.name;
    if (c.status != Status::passed) {
      ASSERT_EQ(last.findings.size(), 1u) << c.name;
      EXPECT_EQ(last.findings[0].code, c.code) << c.name;
      EXPECT_EQ(last.findings[0].message, c.message) << c.name;
    }
    EXPECT_EQ(r.next, c.next) << c.name;
    EXPECT_TRUE(r.created) << c.name;
    EXPECT_EQ(r.project, "team/app") << c.name;
    EXPECT_EQ(r.protectedBranches.size(), c.protectedCount) << c.name;
    EXPECT_EQ(r.pushed, c.pushed) << c.name;
    EXPECT_EQ(r.variable, c.variable) << c.name;
    EXPECT_EQ(r.firstIssue, c.firstIssue) << c.name;
  }
}

TEST(WorkflowNewRun, AllPassedWiresTheRepository) {
  Doubles d;
  const Report r = run(d.env(), approved());
  Strings keys;
  for (const auto& res : r.results) keys.push_back(res.validator);
  EXPECT_EQ(keys, (Strings{"folder", "glab", "gitlab-host", "gitlab-user", "git-identity", "gitlab-namespace",
                           "gitlab-path", "confirmation", "gitlab-create", "git-setup", "init", "readme", "ci-files",
                           "git-commit", "git-push", "branch-protection", "labels", "ci-variable", "merge-checks",
                           "first-issue"}));
  EXPECT_EQ(r.status(), Status::passed);
  // SSH chosen but no SSH address: the HTTP one is the remote.
  EXPECT_EQ(d.gitCalls, (Strings{"init -q -b main", "remote add origin https://h/team/app.git",
                                 "commit -q --allow-empty -m chore: 저장소 시작 (quv workflow new)", "add -A",
                                 "commit -q -m chore: 워크플로우 초기화 (초기화 Issue #5)", "push -q -u origin main",
                                 "push -q origin main:refs/heads/develop"}));
  std::ifstream readme(d.root.path() / "README.md");
  std::string first;
  std::getline(readme, first);
  EXPECT_EQ(first, "# app");
}

TEST(WorkflowNewRun, PlanAndStopsBeforeCreation) {
  Doubles d;
  Request plan = approved();
  plan.plan = true;
  const Report r = run(d.env(), plan);
  EXPECT_EQ(r.results.size(), 7u);
  EXPECT_EQ(r.status(), Status::passed);
  ASSERT_EQ(r.preview.size(), 7u);
  EXPECT_EQ(r.preview[5], "  README.md: 목표 \"목표\"와 방향·범위 자리를 만든다");
  EXPECT_EQ(r.preview[6], "  첫 Issue: 목표를 첫 작업 Issue들로 나누는 일(feature, 이 에이전트 담당)");
  EXPECT_EQ(d.platform->calls, (Strings{"user", "groups", "exists projects team/app"}));  // reads only
  EXPECT_TRUE(d.gitCalls.empty());

  Request unconfirmed = approved();
  unconfirmed.approved = false;
  const Report u = run(d.env(), unconfirmed);
  EXPECT_EQ(u.results.back().findings.at(0).code, "not_confirmed");
  EXPECT_EQ(u.preview.size(), 7u);

  Request bad = approved();
  bad.name = "-x";
  EXPECT_EQ(run(d.env(), bad).results.back().findings.at(0).code, "bad_name");
  Request lower = approved();
  lower.agent = "cd01";
  EXPECT_EQ(run(d.env(), lower).results.back().findings.at(0).code, "agent_id_invalid");
}

TEST(WorkflowNewRun, InstallBaseMustBeHttps) {
  for (const std::string base : {"http://nexus.test", "HTTP://x"}) {
    Doubles d;
    d.installBase = base;
    const Report r = run(d.env(), approved());
    EXPECT_EQ(r.results.back().validator, "ci-variable");
    EXPECT_EQ(r.results.back().findings.at(0).message,
              "quv 설치 주소가 https가 아니다 — CI가 내려받아 sh로 실행하므로 CI 변수에 넣지 않았다: " +
                  gitlab::maskSecrets(base));
    EXPECT_EQ(r.next, K + "CI 변수 QUV_INSTALL_BASE_URL를 넣은 뒤 폴더 .에서 setup protect를 한다");
    for (const auto& call : d.platform->calls) EXPECT_FALSE(call.starts_with("addVariable")) << base;
  }
  Doubles d;
  d.installBase = "HTTPS://x";
  EXPECT_EQ(run(d.env(), approved()).variable, "added");
}

TEST(WorkflowNewRun, CreationFailures) {
  {  // a new group made, then the project refused
    Doubles d;
    d.platform->failing["newProject app 21"] = Failure{Code::forbidden, "403 Forbidden", 403};
    Request r = approved();
    r.choice = workflow_new_core::Choice::newGroup("team/new");
    const Report report = run(d.env(), r);
    EXPECT_EQ(report.results.back().findings.at(0).code, "glab_forbidden");
    EXPECT_EQ(report.createdGroup, "team/new");
    EXPECT_EQ(report.next, "새 그룹 team/new는 남아 있다(지우지 않는다)");
    EXPECT_FALSE(report.created);
  }
  {  // made, but the answer failed a check: it exists, perhaps not private
    Doubles d;
    d.platform->failing["newProject app 5"] = Failure{Code::badOutput, "만든 프로젝트가 private이 아니다", 0};
    const Report report = run(d.env(), approved());
    EXPECT_EQ(report.results.back().validator, "gitlab-create");
    EXPECT_EQ(report.results.back().status, Status::blocked);
    EXPECT_TRUE(report.created);
    EXPECT_EQ(report.next, K + "GitLab에서 공개 범위가 private인지 확인한다(응답 확인에 실패해 멈췄다)");
  }
  {  // the answer named the project it made: the report names that one, not the planned path
    Doubles d;
    d.platform->failing["newProject app 5"] = Failure{Code::badOutput, "만든 프로젝트가 private이 아니다", 0};
    d.platform->madeID = 34;
    d.platform->madePath = "team/app-1";
    const Report report = run(d.env(), approved());
    EXPECT_TRUE(report.created);
    EXPECT_EQ(report.project, "team/app-1");
    EXPECT_NE(report.next.find("team/app-1"), std::string::npos);
  }
  {  // refused outright: nothing was made, whatever the failure says
    Doubles d;
    d.platform->failing["newProject app 5"] = Failure{Code::forbidden, "403 Forbidden", 403};
    d.platform->madePath = "team/app-1";
    const Report report = run(d.env(), approved());
    EXPECT_FALSE(report.created);
    EXPECT_EQ(report.next, "");
  }
}

void writeAgentConfig(const fs::path& cwd, const std::string& id) {
  fs::create_directories(cwd / ".quv");
  std::ofstream(cwd / ".quv" / "config.local.json") << "{\"workflow\":{\"agent_id\":\"" + id + "\"}}";
}

// Every stop before anything is made: its key, code and message, and how many steps ran.
TEST(WorkflowNewRun, EarlyStops) {
  struct Case {
    std::string name;
    std::function<void(Doubles&, Request&)> arrange;
    std::size_t steps;
    std::string key;
    std::string code;
    std::string message;
  };
  const std::vector<Case> cases{
      {"glab missing", [](Doubles& d, Request&) { d.glab = false; }, 2, "glab", "glab_not_installed",
       "glab을 찾을 수 없다(PATH) — 다음: glab을 설치한 뒤 glab auth login"},
      {"no host", [](Doubles& d, Request&) { d.hostList = Strings{}; }, 3, "gitlab-host", "glab_not_logged_in",
       "glab이 로그인한 GitLab이 없다 — 다음: glab auth login --hostname <GitLab 호스트>"},
      {"host list fails", [](Doubles& d, Request&) { d.hostList = std::unexpected(std::string("boom")); }, 3,
       "gitlab-host", "glab_not_logged_in",
       "glab이 로그인한 GitLab이 없다 — 다음: glab auth login --hostname <GitLab 호스트>"},
      {"empty host asks glab", [](Doubles& d, Request& r) {
         d.hostList = Strings{};
         r.host = "";
       }, 3, "gitlab-host", "glab_not_logged_in",
       "glab이 로그인한 GitLab이 없다 — 다음: glab auth login --hostname <GitLab 호스트>"},
      {"two hosts", [](Doubles& d, Request&) { d.hostList = Strings{"a", "b"}; }, 3, "gitlab-host", "host_ambiguous",
       "glab이 로그인한 GitLab이 2개다 — 다음: host로 고른다"},
      {"user fails", [](Doubles& d, Request&) { d.platform->failing["user"] = Failure{Code::notLoggedIn, "401", 401}; },
       4, "gitlab-user", "glab_not_logged_in", "401 — 다음: glab auth login"},
      {"bad user name", [](Doubles& d, Request&) { d.platform->me.username = "kim lee"; }, 4, "gitlab-user",
       "bad_output", "GitLab 사용자 이름의 꼴이 아니다"},
      {"git identity missing", [](Doubles& d, Request&) { d.identity = false; }, 5, "git-identity",
       "git_identity_missing", "git user.name·user.email이 없다 — 다음: git config --global user.name …·user.email …"},
      {"no agent anywhere", [](Doubles&, Request& r) { r.agent.reset(); }, 5, "git-identity", "agent_id_missing",
       "에이전트 ID가 없다 — 다음: session_agent XXXX(대문자·숫자 네 글자), 또는 현재 프로젝트의 "
       ".quv/config.local.json에 workflow.agent_id"},
      {"empty agent refused first", [](Doubles&, Request& r) { r.agent = ""; }, 1, "git-identity", "agent_id_invalid",
       "에이전트 ID는 대문자·숫자 네 글자다(예: CD01): "},
      {"path taken", [](Doubles& d, Request&) { d.platform->projectTaken = true; }, 7, "gitlab-path", "path_taken",
       "team/app가 이미 있다 — 다른 이름을 준다"},
      {"path lookup fails",
       [](Doubles& d, Request&) {
         d.platform->failing["exists projects team/app"] = Failure{Code::unreachable, "dial h failed", 0};
       },
       7, "gitlab-path", "gitlab_unreachable", "dial h failed"},
      {"sub-folder not empty",
       [](Doubles& d, Request& r) {
         r.subdir = true;
         fs::create_directories(d.root.path() / "app");
         std::ofstream(d.root.path() / "app" / "x") << "x";
       },
       1, "folder", "folder_not_empty", "./app가 이미 있고 비어 있지 않다"},
      {"folder not empty", [](Doubles& d, Request&) { std::ofstream(d.root.path() / "x") << "x"; }, 1, "folder",
       "folder_not_empty", "현재 폴더가 비어 있지 않다 — 새 폴더에 만들려면 subdir로 한다"},
  };
  for (const Case& c : cases) {
    Doubles d;
    Request request = approved();
    c.arrange(d, request);
    const Report r = run(d.env(), request);
    ASSERT_EQ(r.results.size(), c.steps) << c.name;
    const WorkflowCheckResult& last = r.results.back();
    EXPECT_EQ(last.validator, c.key) << c.name;
    EXPECT_EQ(last.status, Status::blocked) << c.name;
    ASSERT_EQ(last.findings.size(), 1u) << c.name;
    EXPECT_EQ(last.findings[0].code, c.code) << c.name;
    EXPECT_EQ(last.findings[0].message, c.message) << c.name;
    EXPECT_FALSE(r.created) << c.name;
    EXPECT_TRUE(r.next.empty()) << c.name;
    EXPECT_TRUE(d.gitCalls.empty()) << c.name;
    for (const auto& call : d.platform->calls) {
      EXPECT_FALSE(call.starts_with("new")) << c.name << ": " << call;
    }
  }
}

TEST(WorkflowNewRun, HostsAndSessionAgent) {
  {  // a named host is used as given, glab's list unread
    Doubles d;
    d.hostList = std::unexpected(std::string("boom"));
    Request r = approved();
    r.host = "gitlab.example.com";
    EXPECT_EQ(run(d.env(), r).status(), Status::passed);
    EXPECT_EQ(d.platformHost, "gitlab.example.com");
  }
  {  // no agent in the request: the working folder's own, then the project goes in a new sub-folder
    Doubles d;
    writeAgentConfig(d.root.path(), "AB12");
    Request r = approved();
    r.agent.reset();
    r.subdir = true;
    const Report report = run(d.env(), r);
    EXPECT_EQ(report.status(), Status::passed);
    EXPECT_EQ(report.folder, "./app");
    EXPECT_EQ(d.agentToInit, std::optional<std::string>("AB12"));
    EXPECT_TRUE(fs::exists(d.root.path() / "app" / "README.md"));
  }
  {  // a malformed configured ID stops with the lookup's own text
    Doubles d;
    writeAgentConfig(d.root.path(), "ab");
    const auto lookup = workflowSessionAgent(d.root.path());
    ASSERT_FALSE(lookup.has_value());
    Request r = approved();
    r.agent.reset();
    r.subdir = true;
    const Report report = run(d.env(), r);
    ASSERT_EQ(report.results.size(), 5u);
    EXPECT_EQ(report.results.back().findings.at(0).code, "agent_id_invalid");
    EXPECT_EQ(report.results.back().findings.at(0).message, lookup.error().message);
  }
}

TEST(WorkflowNewRun, FirstIssueAndInitIssueNumber) {
  struct Case {
    std::string name;
    std::function<void(Doubles&, Request&, Env&)> arrange;
    bool issueStep;
  };
  const std::vector<Case> cases{
      {"blank goal", [](Doubles&, Request& r, Env&) { r.goal = " \n\t"; }, false},
      {"no goal issue in the Env", [](Doubles&, Request&, Env& e) { e.goalIssue.reset(); }, false},
      {"init gave no agent", [](Doubles& d, Request&, Env&) { d.initAgent.clear(); }, false},
      {"init issue 0", [](Doubles& d, Request&, Env&) { d.initIssue = 0; }, true},
  };
  for (const Case& c : cases) {
    Doubles d;
    Request request = approved();
    Env env = d.env();
    c.arrange(d, request, env);
    const Report r = run(env, request);
    EXPECT_EQ(r.status(), Status::passed) << c.name;
    EXPECT_EQ(r.results.back().validator, c.issueStep ? "first-issue" : "merge-checks") << c.name;
    EXPECT_EQ(r.results.size(), c.issueStep ? 20u : 19u) << c.name;
    EXPECT_EQ(d.issueNumbers.size(), c.issueStep ? 1u : 0u) << c.name;
    const bool previewed = !r.preview.empty() && r.preview.back().starts_with("  첫 Issue");
    EXPECT_EQ(previewed, request.goal != " \n\t" && env.goalIssue.has_value()) << c.name;
  }
  Doubles d;
  d.initIssue = 0;
  const Report r = run(d.env(), approved());
  EXPECT_EQ(r.firstIssue, 1);
  EXPECT_EQ(d.issueNumbers, (std::vector<std::int64_t>{1}));
  EXPECT_NE(std::ranges::find(d.gitCalls, "commit -q -m chore: 워크플로우 초기화"), d.gitCalls.end());
}

TEST(WorkflowNewRun, PlatformResultTexts) {
  const std::string long200(200, 'a');
  struct Case {
    Failure failure;
    std::string code;
    std::string message;
  };
  const std::vector<Case> cases{
      {{Code::failed, "", 0}, "glab_failed", "출력 없음"},
      {{Code::notLoggedIn, "401  Unauthorized\n", 401}, "glab_not_logged_in", "401 Unauthorized — 다음: glab auth login"},
      {{Code::unreachable, "dial gitlab.example.com:8443 failed", 0}, "gitlab_unreachable", "dial <주소> failed"},
      {{Code::badOutput, std::string(200, 'x'), 0}, "glab_unexpected_output", std::string(160, 'x') + "…"},
  };
  for (const Case& c : cases) {
    const WorkflowCheckResult r = platformResult("gitlab-user", c.failure);
    EXPECT_EQ(r.status, Status::blocked);
    EXPECT_EQ(r.findings.at(0).code, c.code);
    EXPECT_EQ(r.findings.at(0).message, c.message);
  }
}

TEST(WorkflowNewRun, FolderAndUserChecks) {
  test::TempDir root;
  EXPECT_TRUE(isEmptyDir(root.path(), false));
  EXPECT_FALSE(isEmptyDir(root.path() / "missing", false));
  EXPECT_TRUE(isEmptyDir(root.path() / "missing", true));
  std::ofstream(root.path() / ".hidden") << "x";
  EXPECT_FALSE(isEmptyDir(root.path(), true));
  EXPECT_FALSE(isEmptyDir(root.path() / ".hidden", true));  // a file in the folder's place
  EXPECT_TRUE(validUser("kim.a-b_1"));
  EXPECT_FALSE(validUser(""));
  EXPECT_FALSE(validUser("kim lee"));
}

}  // namespace
}  // namespace quv::workflow::workflow_new
