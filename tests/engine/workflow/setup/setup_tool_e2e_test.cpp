// The setup tool end to end over the fake glab on one real clone with main and develop pushed: init, ci,
// labels and protect each planned (confirm:true too, writing nothing) and applied, then GitLab holds the
// labels, rules and merge checks and the doctor passes; nothing is committed.
#include <map>
#include <set>

#include "engine/workflow/init/init_exec_git.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/setup/setup_labels.h"
#include "engine/workflow/init/init_gitlab_adapter.h"
#include "engine/workflow/setup/setup_tool.h"
#include "setup_fixture.h"
#include "support/command_output.h"
#include "support/git_answer.h"
#include "support/fake_gitlab.h"
#include "support/in_memory_gitlab.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include "engine/workflow/gitlab/gitlab_runner.h"
#include "engine/workflow/setup/setup_gitlab.h"

namespace quv::workflow {
namespace {

using namespace setup_test;

// Each test gets a fresh GitLab project, a real clone of it and an empty session folder. The tool
// reaches them through factory(), and the tests then look at both sides: the files in the clone
// and the state the in-memory GitLab holds.
class SetupToolEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    glab.login("gitlab.test", "dev.user");
    project = gitlab.addProject("gitlab.test", "group/demo", {{"dev.user", {40, 0}}}, "main");
    std::filesystem::create_directories(clone);
    // pushInsteadOf rewrites pushes only: they land in the bare repository on disk, while origin
    // still names gitlab.test and group/demo. Pushing main:develop creates the second remote
    // branch without a local one. The commit's identity is given with -c, so it does not depend on
    // the git configuration of the machine.
    shell("git init -q -b main && git remote add origin https://gitlab.test/group/demo.git && git config url." +
          test::shellQuoted(gitlab.repository(project).string()) +
          ".pushInsteadOf https://gitlab.test/group/demo.git && echo hi > README && git add README && "
          "git -c user.name=t -c user.email=t@example.com commit -q -m start && git push -q origin main && "
          "git push -q origin main:develop");
  }

  void shell(const std::string& command) {
    int status = 0;
    const std::string out =
        test::commandOutput("cd " + test::shellQuoted(clone.string()) + " && " + command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << command << "\n" << out;
  }

  // The returned function captures this, so it must not be used after the fixture is gone; the
  // test's tool is a local and ends earlier. It ignores nothing of the folder it is given: client
  // and init both work in that folder.
  SetupEnvFactory factory() {
    return [this](const std::filesystem::path& folder) -> std::optional<SetupEnv> {
      const gitlab::GitLabClient client(runner, std::nullopt, std::nullopt, folder, Environment{});
      SetupEnv env;
      env.init.dir = folder;
      env.init.git = std::make_shared<WorkflowInit::ExecGit>();
      env.init.platform = std::make_shared<WorkflowInit::ClientPlatform>(client);
      env.init.issues = std::make_shared<WorkflowInit::ClientIssues>(client);
      // Only the address is kept, so the pack has to outlive the environment.
      env.init.pack = &sourcePack();
      // Answers without searching, so the run does not depend on glab being installed.
      env.init.glabFound = [] { return true; };
      // One object serves labels, protect and doctor, so all three work through the same client.
      auto setup = std::make_shared<SetupGitLab>(client);
      env.labels = setup;
      env.protect = setup;
      env.doctor = setup;
      return env;
    };
  }

  // The "dir" of a call is relative to the session folder, so "demo" means the clone. The check is
  // an EXPECT because ASSERT cannot be used in a function that returns a value.
  std::string call(WorkflowSetupTool& tool, const std::string& json) {
    const ToolOutput out = tool.run(JSONValue::parse(json).value(), ToolContext{session.path()}, {});
    EXPECT_FALSE(out.isError) << json << "\n" << out.content;
    return out.content;
  }

  // Requests that change something.
  std::size_t writes() const {
    // The comparison adds 0 or 1. The total covers the whole test so far, so callers compare it
    // with an earlier total.
    std::size_t n = 0;
    for (const test::RestRequest& request : glab.requests()) n += request.method != "GET";
    return n;
  }
  // The clone's files outside .git.
  std::map<std::string, std::string> workTree() const {
    auto out = tree(clone);
    // The slash in ".git/" matters: without it ".gitlab/ci/workflow.yml" would be dropped too, and
    // a plan that wrote it would go unseen.
    std::erase_if(out, [](const auto& entry) { return entry.first == ".git" || entry.first.starts_with(".git/"); });
    return out;
  }

  // Declaration order is construction order: gitlab is built on glab, clone on session, and runner
  // on the environment of glab.
  test::FakeGitLab glab;
  test::InMemoryGitLab gitlab{glab};
  std::int64_t project = 0;
  test::TempDir session;
  std::filesystem::path clone = session.path() / "demo";
  gitlab::Runner runner = gitlab::execRunner(glab.environment(), [] { return std::string(); });
};

TEST_F(SetupToolEndToEnd, InitCILabelsProtectThenDoctorPasses) {
  WorkflowSetupTool tool(factory());
  // Taken before the first action, for the comparison at the end.
  const std::string head = test::commandOutput("cd " + test::shellQuoted(clone.string()) + " && git rev-parse HEAD");
  const std::string common = R"("dir":"demo","session_agent":"DU01")";
  // All four actions run in the same clone, each on what the earlier applies left behind.
  for (const char* action : {"init", "ci", "labels", "protect"}) {
    // A plan with confirm:true is still a plan: no write reaches GitLab and the work tree stays.
    const std::size_t before = writes();
    // Taken anew each round, since the applies before it have already added files and requests.
    const auto files = workTree();
    const std::string plan =
        call(tool, std::string(R"({"action":")") + action + R"(","mode":"plan","confirm":true,)" + common + "}");
    EXPECT_NE(plan.find(std::string("  ") + action + " plan: passed\n"), std::string::npos) << plan;
    EXPECT_EQ(writes(), before) << action;
    EXPECT_EQ(workTree(), files) << action;
    // Differs from the plan call in its mode alone.
    const std::string apply =
        call(tool, std::string(R"({"action":")") + action + R"(","mode":"apply","confirm":true,)" + common + "}");
    EXPECT_NE(apply.find(std::string("  ") + action + " apply: passed\n"), std::string::npos) << apply;
    if (std::string(action) == "init") {
      // The project is new, so the issue that init opens is its first.
      EXPECT_NE(apply.find("  초기화 Issue: #1\n"), std::string::npos) << apply;
    }
  }
  const std::string doctor = call(tool, R"({"action":"doctor","dir":"demo"})");
  EXPECT_NE(doctor.find("  doctor: passed\n"), std::string::npos) << doctor;
  const std::string status = call(tool, R"({"action":"status","dir":"demo"})");
  EXPECT_NE(status.find("bootstrap-complete"), std::string::npos) << status;
  EXPECT_TRUE(std::filesystem::exists(clone / ".gitlab/ci/workflow.yml"));

  // GitLab holds every label the pack wants for the session agent, both branches protected without force
  // push, and both merge checks on.
  auto taxonomy = JSONV::decode(*sourcePack().data(WorkflowSetupLabels::taxonomyPath, false));
  // Covers a failed decode and a document that is not an object, since both are dereferenced next.
  ASSERT_TRUE(taxonomy && taxonomy->object() != nullptr);
  // Uses the agent the calls named as session_agent, so the wanted set fits what was applied.
  const auto wanted = WorkflowSetupLabels::desired(*taxonomy->object(), {"DU01"});
  ASSERT_TRUE(wanted.has_value());
  std::set<std::string> held;
  for (const test::MemoryLabel& label : gitlab.labels(project)) held.insert(label.name);
  // Checks one direction only: a label GitLab holds beyond the wanted ones does not fail the test.
  for (const WorkflowSetupLabels::Label& label : *wanted) EXPECT_TRUE(held.contains(label.name)) << label.name;
  std::map<std::string, bool> rules;
  for (const test::MemoryRule& rule : gitlab.rules(project)) rules[rule.name] = rule.forcePush;
  // Compares the whole map, so a rule for a further branch fails as well as a missing one.
  EXPECT_EQ(rules, (std::map<std::string, bool>{{"develop", false}, {"main", false}}));
  EXPECT_TRUE(gitlab.pipelinesMustSucceed(project));
  EXPECT_TRUE(gitlab.discussionsMustResolve(project));
  EXPECT_EQ(test::commandOutput("cd " + test::shellQuoted(clone.string()) + " && git rev-parse HEAD"), head)
      << "nothing was committed";
}

}  // namespace
}  // namespace quv::workflow
