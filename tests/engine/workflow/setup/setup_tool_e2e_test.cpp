// The setup tool end to end over the fake glab on one real clone with main and develop pushed: init, ci,
// labels and protect each planned and applied, then the doctor passes; nothing is committed.
#include "engine/workflow/init/init_exec_git.h"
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

class SetupToolEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    glab.login("gitlab.test", "dev.user");
    project = gitlab.addProject("gitlab.test", "group/demo", {{"dev.user", {40, 0}}}, "main");
    std::filesystem::create_directories(clone);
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

  SetupEnvFactory factory() {
    return [this](const std::filesystem::path& folder) -> std::optional<SetupEnv> {
      const gitlab::GitLabClient client(runner, std::nullopt, std::nullopt, folder, Environment{});
      SetupEnv env;
      env.init.dir = folder;
      env.init.git = std::make_shared<WorkflowInit::ExecGit>();
      env.init.platform = std::make_shared<WorkflowInit::ClientPlatform>(client);
      env.init.issues = std::make_shared<WorkflowInit::ClientIssues>(client);
      env.init.pack = &sourcePack();
      env.init.glabFound = [] { return true; };
      auto setup = std::make_shared<SetupGitLab>(client);
      env.labels = setup;
      env.protect = setup;
      env.doctor = setup;
      return env;
    };
  }

  std::string call(WorkflowSetupTool& tool, const std::string& json) {
    const ToolOutput out = tool.run(JSONValue::parse(json).value(), ToolContext{session.path()}, {});
    EXPECT_FALSE(out.isError) << json << "\n" << out.content;
    return out.content;
  }

  test::FakeGitLab glab;
  test::InMemoryGitLab gitlab{glab};
  std::int64_t project = 0;
  test::TempDir session;
  std::filesystem::path clone = session.path() / "demo";
  gitlab::Runner runner = gitlab::execRunner(glab.environment(), [] { return std::string(); });
};

TEST_F(SetupToolEndToEnd, InitCILabelsProtectThenDoctorPasses) {
  WorkflowSetupTool tool(factory());
  const std::string head = test::commandOutput("cd " + test::shellQuoted(clone.string()) + " && git rev-parse HEAD");
  const std::string common = R"("dir":"demo","session_agent":"DU01")";
  for (const char* action : {"init", "ci", "labels", "protect"}) {
    const std::string plan = call(tool, std::string(R"({"action":")") + action + R"(","mode":"plan",)" + common + "}");
    EXPECT_NE(plan.find(std::string("  ") + action + " plan: passed\n"), std::string::npos) << plan;
    const std::string apply =
        call(tool, std::string(R"({"action":")") + action + R"(","mode":"apply","confirm":true,)" + common + "}");
    EXPECT_NE(apply.find(std::string("  ") + action + " apply: passed\n"), std::string::npos) << apply;
    if (std::string(action) == "init") {
      EXPECT_NE(apply.find("  초기화 Issue: #1\n"), std::string::npos) << apply;
    }
  }
  const std::string doctor = call(tool, R"({"action":"doctor","dir":"demo"})");
  EXPECT_NE(doctor.find("  doctor: passed\n"), std::string::npos) << doctor;
  const std::string status = call(tool, R"({"action":"status","dir":"demo"})");
  EXPECT_NE(status.find("bootstrap-complete"), std::string::npos) << status;
  EXPECT_TRUE(std::filesystem::exists(clone / ".gitlab/ci/workflow.yml"));
  EXPECT_EQ(test::commandOutput("cd " + test::shellQuoted(clone.string()) + " && git rev-parse HEAD"), head)
      << "nothing was committed";
}

}  // namespace
}  // namespace quv::workflow
