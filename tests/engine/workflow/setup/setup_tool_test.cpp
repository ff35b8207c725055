// The setup tool: which calls only read, its refusals (in order, byte for byte, none running anything), the
// project folder and the missing pack, the action a call reaches, and the report renderings.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "engine/workflow/setup/setup_bootstrap.h"
#include "engine/workflow/setup/setup_labels.h"
#include "engine/workflow/setup/setup_protect.h"
#include "engine/workflow/setup/setup_results.h"
#include "engine/workflow/setup/setup_status.h"
#include "engine/workflow/setup/setup_tool.h"
#include "engine/workflow/setup/setup_tool_render.h"
#include "engine/workflow/tools/workflow_issue_tool.h"
#include "setup_fixture.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

using namespace setup_test;
using Status = WorkflowCheckResult::Status;

JSONValue input(std::string_view text) {
  auto value = JSONValue::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(JSONValue());
}

TEST(WorkflowSetupTool, ReadsOnlyByModeAndAction) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"action":"init","mode":"plan"})", true},     {R"({"action":"status","mode":"apply"})", true},
      {R"({"action":"doctor"})", true},                 {R"({"action":"labels","mode":"apply"})", false},
      {R"({"action":"bootstrap"})", false},             {R"({"mode":1,"action":null})", false},
      {R"([{"mode":"plan"}])", false},                  {R"("plan")", false},
  };
  const WorkflowSetupTool tool([](const std::filesystem::path&) { return std::optional<SetupEnv>(); });
  const test::TempDir session;
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(tool.readsOnly(input(text), session.path()), expected) << text;
    EXPECT_EQ(WorkflowSetupTool::callReadsOnly(input(text)), expected) << text;
  }
  EXPECT_FALSE(tool.isReadOnly());
  EXPECT_EQ(tool.spec().name, "WorkflowSetup");
}

// A factory that counts its calls and gives an environment over the source pack with no GitLab platforms.
struct CountingEnv {
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  bool pack = true;
  SetupEnvFactory factory() const {
    return [calls = calls, pack = pack](const std::filesystem::path& folder) -> std::optional<SetupEnv> {
      ++*calls;
      if (!pack) return std::nullopt;
      SetupEnv env;
      env.init.dir = folder;
      env.init.pack = &sourcePack();
      return env;
    };
  }
};

const std::string kConfirm =
    "workflowsetup: applying needs the user's explicit yes in the conversation. Show the plan (mode \"plan\") and "
    "ask; call with confirm:true only after that.";

TEST(WorkflowSetupTool, RefusalsRunNothing) {
  const std::string unknownAction = " (want init, bootstrap, upgrade, doctor, status, labels, ci or protect)";
  const std::pair<const char*, std::string> cases[] = {
      {R"({})", "workflowsetup: unknown action \"\"" + unknownAction},
      {R"({"action":7,"mode":"plan"})", "workflowsetup: unknown action \"\"" + unknownAction},
      {R"({"action":"Init","mode":"plan"})", "workflowsetup: unknown action \"Init\"" + unknownAction},
      {R"([1])", "workflowsetup: unknown action \"\"" + unknownAction},
      {R"({"action":"init"})", "workflowsetup: unknown mode \"\" (want plan or apply)"},
      {R"({"action":"ci","mode":"dry"})", "workflowsetup: unknown mode \"dry\" (want plan or apply)"},
      {R"({"action":"init","mode":"apply"})", kConfirm},
      {R"({"action":"labels","mode":"apply","confirm":false})", kConfirm},
      {R"({"action":"status","mode":"apply","confirm":"true"})", kConfirm},
      {R"({"action":"doctor","mode":"apply"})", kConfirm},
      {R"({"action":"init","mode":"plan","session_agent":"abcd"})",
       "workflowsetup: session_agent \"abcd\" is not four capital letters or digits"},
      {R"({"action":"init","mode":"plan","session_agent":"ABCDE"})",
       "workflowsetup: session_agent \"ABCDE\" is not four capital letters or digits"},
      {R"({"action":"init","mode":"plan","session_agent":"AB-C"})",
       "workflowsetup: session_agent \"AB-C\" is not four capital letters or digits"},
      {R"({"action":"init","mode":"plan","session_agent":"ÄÖÜÉ"})",
       "workflowsetup: session_agent \"ÄÖÜÉ\" is not four capital letters or digits"},
      {R"({"action":"init","mode":"plan","session_agent":" ABC"})",
       "workflowsetup: session_agent \" ABC\" is not four capital letters or digits"},
  };
  test::TempDir session;
  CountingEnv env;
  WorkflowSetupTool tool(env.factory());
  for (const auto& [text, expected] : cases) {
    const ToolOutput out = tool.run(input(text), ToolContext{session.path()}, {});
    EXPECT_TRUE(out.isError) << text;
    EXPECT_EQ(out.content, expected) << text;
  }
  EXPECT_EQ(*env.calls, 0) << "a refused call makes no environment";
}

TEST(WorkflowSetupTool, FolderAndEnvironment) {
  test::TempDir session;
  test::TempDir outside;
  std::filesystem::create_symlink(outside.path(), session.path() / "away");
  CountingEnv env;
  WorkflowSetupTool tool(env.factory());
  const ToolOutput away = tool.run(input(R"({"action":"status","dir":"away"})"), ToolContext{session.path()}, {});
  EXPECT_TRUE(away.isError);
  const auto expected = WorkflowIssueTool::projectDir("away", session.path());
  ASSERT_FALSE(expected.has_value());
  EXPECT_EQ(away.content, expected.error().message);
  EXPECT_EQ(*env.calls, 0);

  for (const char* action : {"labels", "protect", "doctor"}) {
    const ToolOutput out = tool.run(input(std::string(R"({"mode":"plan","action":")") + action + "\"}"),
                                    ToolContext{session.path()}, {});
    EXPECT_TRUE(out.isError);
    EXPECT_EQ(out.content, "workflowsetup: " + std::string(action) + " needs GitLab through glab");
  }

  CountingEnv none;
  none.pack = false;
  WorkflowSetupTool bare(none.factory());
  const ToolOutput out = bare.run(input(R"({"action":"status"})"), ToolContext{session.path()}, {});
  EXPECT_TRUE(out.isError);
  EXPECT_EQ(out.content, "workflowsetup: the workflow pack is not available in this build");
  EXPECT_EQ(*none.calls, 1);
}

TEST(WorkflowSetupTool, StatusAndBootstrapThroughTheTool) {
  test::TempDir session;
  std::filesystem::create_directory(session.path() / "proj");
  CountingEnv env;
  WorkflowSetupTool tool(env.factory());
  const ToolOutput status =
      tool.run(input(R"({"action":"status","dir":"proj","verbose":"yes"})"), ToolContext{session.path()}, {});
  EXPECT_FALSE(status.isError);
  const std::filesystem::path folder = std::filesystem::canonical(session.path() / "proj");
  EXPECT_EQ(status.content, "workflow status:\n" + WorkflowSetupStatus::run(folder, sourcePack(), false).text +
                                "  status: 읽기만 했다(아무것도 쓰지 않았다)");

  // An unsealed folder without a record: the bootstrap plan stops at its checks and writes nothing.
  const auto before = tree(session.path());
  const ToolOutput plan = tool.run(input(R"({"action":"bootstrap","mode":"plan","dir":"proj","confirm":true})"),
                                   ToolContext{session.path()}, {});
  EXPECT_FALSE(plan.isError);
  const auto report = WorkflowSetupBootstrap::run(folder, sourcePack(), std::nullopt, false, "", true, true);
  EXPECT_EQ(plan.content,
            SetupToolRender::report("bootstrap", "plan", {report.info, report.results, report.written}));
  EXPECT_TRUE(plan.content.ends_with("  bootstrap plan: " +
                                     std::string(WorkflowCheckResult::statusText(report.status())) +
                                     "\n  다음: 막힌 검사를 사용자에게 알리고, 고친 뒤 다시 mode:plan으로 계획한다."));
  EXPECT_EQ(tree(session.path()), before);
}

// GitLab as labels and protect see it, counting every call: no labels and no rules at first, every branch there;
// what is created or protected is read back. The branches asked about are recorded.
struct CountingGitLab final : WorkflowSetupProtect::Platform, WorkflowSetupLabels::Platform {
  template <typename T>
  using Result = std::expected<T, PlatformError>;
  mutable std::mutex lock;
  mutable std::vector<std::string> asked;
  mutable std::vector<WorkflowSetupProtect::Protected> rules;
  mutable std::vector<WorkflowSetupLabels::Existing> made;
  mutable int protects = 0, mergeChecks = 0, creates = 0, notes = 0;

  Result<WorkflowSetupProtect::Settings> projectSettings() const override {
    std::lock_guard guard(lock);
    return WorkflowSetupProtect::Settings{1, "main", mergeChecks > 0, mergeChecks > 0};
  }
  Result<std::vector<WorkflowSetupProtect::Protected>> protectedBranches() const override {
    std::lock_guard guard(lock);
    return rules;
  }
  Result<bool> branchExists(const std::string& name) const override {
    std::lock_guard guard(lock);
    asked.push_back(name);
    return true;
  }
  std::expected<void, ProtectFailure> protect(std::int64_t, const std::string& branch) const override {
    std::lock_guard guard(lock);
    ++protects;
    rules.push_back({branch, false});
    return {};
  }
  Result<void> updateMergeChecks(bool, bool) const override {
    std::lock_guard guard(lock);
    ++mergeChecks;
    return {};
  }
  Result<std::string> currentUser() const override { return std::string("dev.user"); }
  Result<std::vector<WorkflowSetupLabels::Existing>> labels() const override {
    std::lock_guard guard(lock);
    return made;
  }
  Result<void> createLabel(const WorkflowSetupLabels::Label& label, std::stop_token) const override {
    std::lock_guard guard(lock);
    ++creates;
    made.push_back({label.name, label.color, label.description, false});
    return {};
  }
  Result<std::int64_t> note(std::int64_t, const std::string&) const override {
    std::lock_guard guard(lock);
    ++notes;
    return 1;
  }
  int writes() const {
    std::lock_guard guard(lock);
    return protects + mergeChecks + creates + notes;
  }
};

SetupEnvFactory over(const std::shared_ptr<CountingGitLab>& gitlab) {
  return [gitlab](const std::filesystem::path& folder) -> std::optional<SetupEnv> {
    SetupEnv env;
    env.init.dir = folder;
    env.init.pack = &sourcePack();
    env.labels = gitlab;
    env.protect = gitlab;
    return env;
  };
}

TEST(WorkflowSetupTool, BranchesTakeOnlyTexts) {
  test::TempDir session;
  sealedRepository(session);
  auto gitlab = std::make_shared<CountingGitLab>();
  WorkflowSetupTool tool(over(gitlab));
  const ToolOutput out =
      tool.run(input(R"({"action":"protect","mode":"plan","branches":["main",7,"develop"]})"), ToolContext{session.path()}, {});
  EXPECT_FALSE(out.isError) << out.content;
  EXPECT_EQ(gitlab->asked, (std::vector<std::string>{"develop", "main"}));
}

// Plan with confirm:true is a plan (it writes nothing, and reads as the plan without confirm); apply with
// confirm:true reaches the action approved, which then writes.
TEST(WorkflowSetupTool, PlanAndApprovedReachTheAction) {
  for (const char* action : {"labels", "protect", "ci", "bootstrap"}) {
    SCOPED_TRACE(action);
    test::TempDir session;
    if (std::string_view(action) == "bootstrap") {
      writeRecord(session);
      std::filesystem::create_directory(session.path() / ".git");
    } else {
      sealedRepository(session);
    }
    auto gitlab = std::make_shared<CountingGitLab>();
    WorkflowSetupTool tool(over(gitlab));
    const std::string call = std::string(R"({"action":")") + action + R"(","session_agent":"AB01","mode":)";
    const ToolContext context{session.path()};
    const auto before = tree(session.path());
    const ToolOutput plain = tool.run(input(call + R"("plan"})"), context, {});
    const ToolOutput confirmed = tool.run(input(call + R"("plan","confirm":true})"), context, {});
    EXPECT_FALSE(confirmed.isError) << confirmed.content;
    EXPECT_EQ(confirmed.content, plain.content);
    EXPECT_NE(confirmed.content.find("--plan: 여기서 멈춘다 — 아무것도 쓰지 않았다"), std::string::npos)
        << confirmed.content;
    EXPECT_EQ(gitlab->writes(), 0);
    EXPECT_EQ(tree(session.path()), before);

    const ToolOutput applied = tool.run(input(call + R"("apply","confirm":true})"), context, {});
    EXPECT_FALSE(applied.isError) << applied.content;
    EXPECT_NE(applied.content.find(std::string("  ") + action + " apply: passed"), std::string::npos)
        << applied.content;
    EXPECT_TRUE(gitlab->writes() > 0 || tree(session.path()) != before);
    if (std::string_view(action) == "bootstrap") {
      EXPECT_TRUE(applied.content.ends_with(
          "  bootstrap apply: passed\n  쓴 것: .agent-workflow/project.yaml, .agent-workflow/lock.yaml\n"
          "  다음: 결과를 사용자에게 알린다(명령이 다시 읽어 확인했다). 커밋은 하지 않았다."))
          << applied.content;
    }
  }
}

TEST(WorkflowSetupTool, Renderings) {
  const std::vector<WorkflowCheckResult> passed = {SetupResults::passed("usage"), SetupResults::passed("write")};
  const std::vector<std::string> none;
  const std::vector<std::string> two = {".agent-workflow/project.yaml", ".agent-workflow/lock.yaml"};
  EXPECT_EQ(SetupToolRender::report("bootstrap", "plan", {"미리보기\n", passed, none}),
            "미리보기\n  bootstrap plan: passed\n  다음: 미리보기를 사용자에게 보여 준다. 쓸 것이 있으면 분명한 "
            "확인을 받은 뒤 같은 인자로 mode:apply, confirm:true로 실행한다.");
  EXPECT_EQ(SetupToolRender::report("bootstrap", "apply", {"썼다\n", passed, two}),
            "썼다\n  bootstrap apply: passed\n  쓴 것: .agent-workflow/project.yaml, .agent-workflow/lock.yaml\n"
            "  다음: 결과를 사용자에게 알린다(명령이 다시 읽어 확인했다). 커밋은 하지 않았다.");
  EXPECT_EQ(SetupToolRender::report("init", "apply", {"", passed, none, 1}),
            "  init apply: passed\n  초기화 Issue: #1\n"
            "  다음: 결과를 사용자에게 알린다(명령이 다시 읽어 확인했다). 커밋은 하지 않았다.");
  EXPECT_EQ(SetupToolRender::report("ci", "plan", {"", {}, none}),
            "  ci plan: not_run\n  다음: 막힌 검사를 사용자에게 알리고, 고친 뒤 다시 mode:plan으로 계획한다.");
  const std::vector<WorkflowCheckResult> blocked = {
      SetupResults::one("bootstrap-gate", Status::blocked, "not_sealed", "봉인이 없다")};
  EXPECT_EQ(SetupToolRender::report("labels", "apply", {"", blocked, two}),
            "  bootstrap-gate blocked\n    - not_sealed: 봉인이 없다\n  labels apply: blocked\n"
            "  다음: 막힌 검사를 사용자에게 알리고, 고친 뒤 다시 mode:plan으로 계획한다.");
  EXPECT_EQ(SetupToolRender::doctor("  GitLab 프로젝트: g/p\n", blocked, "제안(결과에 영향 없음):\n  [ok] x — y\n",
                                    Status::blocked),
            "workflow doctor:\n  GitLab 프로젝트: g/p\n  bootstrap-gate blocked\n    - not_sealed: 봉인이 없다\n"
            "제안(결과에 영향 없음):\n  [ok] x — y\n  doctor: blocked\n"
            "  다음: 빠진 것은 각 항목이 알려 준 WorkflowSetup 동작으로 채운다(doctor는 아무것도 쓰지 않았다).");
}

}  // namespace
}  // namespace quv::workflow
