// The WorkflowNew tool end to end over the live environment: the fake glab first on PATH over the in-memory
// GitLab, real git whose pushes reach the in-memory GitLab's bare repositories through a URL rewrite in
// HOME's configuration, and the built-in pack. A plan makes nothing; an apply makes and sets up "team/demo";
// a second apply stops before any GitLab write.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/workflow/contract/contract_file.h"
#include "engine/workflow/gitlab/gitlab_runner.h"
#include "engine/workflow/init/bootstrap_seal.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/newproject/workflow_new_goal_issue.h"
#include "engine/workflow/newproject/workflow_new_live.h"
#include "engine/workflow/newproject/workflow_new_tool.h"
#include "engine/workflow/pack/workflow_record.h"
#include "engine/workflow/setup/ci_setup.h"
#include "engine/workflow/setup/setup_labels.h"
#include "support/command_output.h"
#include "support/fake_gitlab.h"
#include "support/git_answer.h"
#include "support/in_memory_gitlab.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

namespace fs = std::filesystem;
using test::shellQuoted;

constexpr char kHost[] = "gitlab.test";
constexpr char kInstall[] = "https://nexus.example/repository/quv-bin";

class WorkflowNewEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (WorkflowPackContent::shared() == nullptr) GTEST_SKIP() << "the build has no built-in workflow pack";
    glab.login(kHost, "kim");
    gitlab.addGroup({.host = kHost, .fullPath = "team", .members = {{"kim", 50}}});
    home.write(".gitconfig", "[user]\n\tname = Kim\n\temail = kim@example.com\n[url \"file://" +
                                 gitlab.repositoryRoot(kHost).string() + "/\"]\n\tpushInsteadOf = https://" + kHost +
                                 "/\n");
    for (const auto& [name, value] : glab.environment()) {
      if (name == "HOME" || name == "PATH") continue;
      variables.push_back(std::make_unique<test::ScopedEnv>(name.c_str(), value));
    }
    variables.push_back(std::make_unique<test::ScopedEnv>("HOME", home.path().string()));
    variables.push_back(
        std::make_unique<test::ScopedEnv>("PATH", glab.binFolder().string() + ":/usr/bin:/bin"));
    variables.push_back(std::make_unique<test::ScopedEnv>("GIT_CONFIG_NOSYSTEM", "1"));
    variables.push_back(std::make_unique<test::ScopedEnv>("GITLAB_HOST", ""));
  }

  ToolOutput call(const std::string& json) {
    WorkflowNewTool tool([](const fs::path& folder) {
      return WorkflowNewLive::env(folder, std::nullopt, false, "https://nexus.example/repository/quv-bin/quv-mac", true);
    });
    return tool.run(JSONValue::parse(json).value(), ToolContext{session.path()}, {});
  }

  std::size_t writes() const {
    std::size_t n = 0;
    for (const test::RestRequest& request : glab.requests()) n += request.method != "GET";
    return n;
  }

  std::string git(const fs::path& repository, const std::string& args) const {
    int status = 0;
    const std::string out =
        test::commandOutput("git --git-dir=" + shellQuoted(repository.string()) + " " + args + " 2>&1", &status);
    EXPECT_EQ(status, 0) << args << "\n" << out;
    return out;
  }

  test::FakeGitLab glab;
  test::InMemoryGitLab gitlab{glab};
  test::TempDir home;
  test::TempDir session;
  std::vector<std::unique_ptr<test::ScopedEnv>> variables;
};

TEST_F(WorkflowNewEndToEnd, PlanThenApplyThenNothingMore) {
  const std::string arguments =
      R"("name":"demo","subdir":true,"place":"group","group":"team","session_agent":"CD01","goal":"Build a/b tool")";
  const ToolOutput plan = call(R"({"mode":"plan",)" + arguments + "}");
  ASSERT_FALSE(plan.isError) << plan.content;
  EXPECT_NE(plan.content.find("  new plan: passed\n"), std::string::npos) << plan.content;
  EXPECT_EQ(writes(), 0u);
  EXPECT_TRUE(fs::is_empty(session.path()));
  EXPECT_FALSE(gitlab.projectID(kHost, "team/demo"));

  const ToolOutput apply = call(R"({"mode":"apply","confirm":true,)" + arguments + "}");
  ASSERT_FALSE(apply.isError) << apply.content;
  ASSERT_NE(apply.content.find("  new apply: passed\n"), std::string::npos) << apply.content;
  EXPECT_NE(apply.content.find("  GitLab 프로젝트: team/demo(private)\n"), std::string::npos) << apply.content;
  EXPECT_NE(apply.content.find("  첫 Issue: #2\n"), std::string::npos) << apply.content;

  const auto id = gitlab.projectID(kHost, "team/demo");
  ASSERT_TRUE(id);
  EXPECT_EQ(gitlab.visibility(*id), "private");

  // main and develop at one commit, whose tree holds what the run wrote and committed.
  const fs::path bare = gitlab.repository(*id);
  EXPECT_EQ(bare, gitlab.repositoryRoot(kHost) / "team/demo.git");
  const std::string main = git(bare, "rev-parse refs/heads/main");
  EXPECT_EQ(git(bare, "rev-parse refs/heads/develop"), main);
  const std::string files = git(bare, "ls-tree -r --name-only main");
  const auto holds = [&](std::string_view path) { return files.find(std::string(path) + "\n") != std::string::npos; };
  EXPECT_TRUE(holds(WorkflowRecord::path)) << files;
  EXPECT_TRUE(holds(WorkflowBootstrap::bindingPath)) << files;
  EXPECT_TRUE(holds(WorkflowBootstrap::lockPath)) << files;
  EXPECT_FALSE(holds(".quv/config.local.json")) << files;
  EXPECT_EQ(git(bare, "show main:.gitlab/ci/workflow.yml"), WorkflowCISetup::jobContent());
  EXPECT_NE(git(bare, "show main:README.md").find("Build a/b tool"), std::string::npos);
  fs::path clone = session.path() / "demo";
  EXPECT_EQ(test::commandOutput("git -C " + shellQuoted(clone.string()) + " remote get-url origin"),
            "https://gitlab.test/team/demo.git\n");

  std::map<std::string, bool> rules;
  for (const test::MemoryRule& rule : gitlab.rules(*id)) rules[rule.name] = rule.forcePush;
  EXPECT_EQ(rules, (std::map<std::string, bool>{{"develop", false}, {"main", false}}));
  auto taxonomy = JSONV::decode(*WorkflowPackContent::shared()->data(WorkflowSetupLabels::taxonomyPath, false));
  ASSERT_TRUE(taxonomy && taxonomy->object() != nullptr);
  const auto wanted = WorkflowSetupLabels::desired(*taxonomy->object(), {"CD01"});
  ASSERT_TRUE(wanted.has_value());
  std::set<std::string> held;
  for (const test::MemoryLabel& label : gitlab.labels(*id)) held.insert(label.name);
  for (const WorkflowSetupLabels::Label& label : *wanted) EXPECT_TRUE(held.contains(label.name)) << label.name;

  EXPECT_EQ(gitlab.variables(*id), (std::map<std::string, std::string>{{"QUV_INSTALL_BASE_URL", kInstall}}));
  for (const test::RestRequest& request : glab.requests()) {
    if (request.method != "POST" || !request.path.ends_with("/variables")) continue;
    const auto body = JSONValue::parse(request.body);
    ASSERT_TRUE(body.has_value()) << request.body;
    EXPECT_EQ(*body->find("protected"), JSONValue(false)) << request.body;
    EXPECT_EQ(*body->find("raw"), JSONValue(true)) << request.body;
  }
  EXPECT_TRUE(gitlab.pipelinesMustSucceed(*id));
  EXPECT_TRUE(gitlab.discussionsMustResolve(*id));

  const auto initialization = gitlab.issue(*id, 1);
  const auto goal = gitlab.issue(*id, 2);
  ASSERT_TRUE(initialization && goal);
  EXPECT_FALSE(gitlab.issue(*id, 3));
  EXPECT_NE(goal->title.find(WorkflowNewGoalIssue::title), std::string::npos) << goal->title;
  const auto contract = ContractFile::extract(goal->description.value_or(""));
  ASSERT_TRUE(contract.has_value());
  ASSERT_NE((*contract)["issue_id"], nullptr);
  EXPECT_EQ(*(*contract)["issue_id"]->string(), "2");
  bool labelsComment = false;
  for (const test::MemoryNote& note : initialization->notes) {
    labelsComment |= !note.system && note.body.starts_with("quv workflow setup labels (에이전트 ID CD01)");
  }
  EXPECT_TRUE(labelsComment);

  const std::size_t before = writes();
  const ToolOutput again = call(R"({"mode":"apply","confirm":true,)" + arguments + "}");
  EXPECT_FALSE(again.isError) << again.content;
  EXPECT_NE(again.content.find("folder_not_empty"), std::string::npos) << again.content;
  EXPECT_EQ(writes(), before);

  // The set-up step of the live environment: an action it does not know runs the protect action, which asks
  // GitLab for the protected branches; "ci" does not.
  const Environment environment = currentEnvironment();
  const gitlab::Runner runner = gitlab::execRunner(environment);
  const auto protectAsked = [&] {
    std::size_t n = 0;
    for (const test::RestRequest& request : glab.requests()) n += request.path.ends_with("/protected_branches");
    return n;
  };
  const std::size_t asked = protectAsked();
  EXPECT_EQ(WorkflowNewLive::setupStep(runner, environment, *WorkflowPackContent::shared(), clone, "ci", {}),
            (workflow_new::StepOutcome{WorkflowCheckResult::Status::passed, ""}));
  EXPECT_EQ(protectAsked(), asked);
  EXPECT_EQ(WorkflowNewLive::setupStep(runner, environment, *WorkflowPackContent::shared(), clone, "merge", {}),
            (workflow_new::StepOutcome{WorkflowCheckResult::Status::passed, ""}));
  EXPECT_GT(protectAsked(), asked);
}

}  // namespace
}  // namespace quv::workflow
