/*
 * Drives the tool for making a new project from its JSON input to its text output, without
 * creating anything. Input goes through the mode, confirmation and field checks before the maker
 * of environments is called; a sound input becomes a request, and a finished report becomes the
 * text shown. Other tests feed the tool's read-only verdict to the permission gate and check the
 * published input schema. Each test builds its own tool or calls static methods, so no state
 * passes between them.
 */
#include "engine/workflow/newproject/workflow_new_tool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/policy/permissions/permission_gate.h"
#include "scripted_new_platform.h"
#include "support/temp_dir.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;

// Bad JSON in a case records a failure that names the text, and a default value is returned in its
// place, so the loop goes on to the remaining cases instead of reading an empty result.
JSONValue parsed(std::string_view text) {
  auto value = JSONValue::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(JSONValue());
}

const std::string kNeedsYes =
    "workflownew: making the project needs the user's explicit yes in the conversation. Show the plan (mode "
    "\"plan\") and ask; call with confirm:true only after that.";

TEST(WorkflowNewTool, Refusals) {
  struct Case {
    const char* input;
    std::string refusal;
  };
  // The cases also fix the order of the checks. An apply without confirmation is refused before a
  // missing name is noticed, as {"mode":"apply","confirm":false} shows. A value of the wrong type
  // counts as absent: mode 3 is reported as "", name 7 as missing, and confirm must be the boolean
  // true, not the text "true".
  const std::vector<Case> cases{
      {R"("plan")", R"(workflownew: unknown mode "" (want plan or apply))"},
      {R"({"name":"x"})", R"(workflownew: unknown mode "" (want plan or apply))"},
      {R"({"mode":"Plan"})", R"(workflownew: unknown mode "Plan" (want plan or apply))"},
      {R"({"mode":"make \"it\""})", R"(workflownew: unknown mode "make \"it\"" (want plan or apply))"},
      {R"({"mode":3,"name":"x"})", R"(workflownew: unknown mode "" (want plan or apply))"},
      {R"({"mode":"apply","name":"x"})", kNeedsYes},
      {R"({"mode":"apply","name":"x","confirm":"true"})", kNeedsYes},
      {R"({"mode":"apply","confirm":false})", kNeedsYes},
      {R"({"mode":"plan"})", "workflownew: name is required"},
      {R"({"mode":"plan","name":""})", "workflownew: name is required"},
      {R"({"mode":"apply","confirm":true,"name":7})", "workflownew: name is required"},
      {R"({"mode":"plan","name":"x","place":"team"})",
       R"(workflownew: unknown place "team" (want personal, group or new-group))"},
      {R"({"mode":"plan","name":"x","place":"group"})", "workflownew: place group needs group"},
      {R"({"mode":"plan","name":"x","place":"group","group":""})", "workflownew: place group needs group"},
      {R"({"mode":"plan","name":"x","place":"new-group","group":1})", "workflownew: place new-group needs group"},
      {R"({"mode":"plan","name":"x","session_agent":"cd01"})",
       R"(workflownew: session_agent "cd01" is not four capital letters or digits)"},
      {R"({"mode":"plan","name":"x","session_agent":"CD0"})",
       R"(workflownew: session_agent "CD0" is not four capital letters or digits)"},
      {R"({"mode":"plan","name":"x","session_agent":"CD012"})",
       R"(workflownew: session_agent "CD012" is not four capital letters or digits)"},
      {R"({"mode":"plan","name":"x"})", "workflownew: the workflow pack is not available in this build"},
  };
  int made = 0;
  // The maker counts its calls and yields no environment, which leads to the "not available"
  // refusal of the last case.
  WorkflowNewTool tool([&](const std::filesystem::path&) -> std::optional<workflow_new::Env> {
    ++made;
    return std::nullopt;
  });
  for (const Case& c : cases) {
    // One tool serves all the cases, so the count adds up over the whole table.
    const ToolOutput out = tool.run(parsed(c.input), ToolContext{"/work"}, {});
    EXPECT_TRUE(out.isError) << c.input;
    EXPECT_EQ(out.content, c.refusal) << c.input;
    EXPECT_TRUE(out.images.empty());
  }
  // Of all the cases only the last has sound input, so one call in total shows that the refusals
  // before it never reached the maker.
  EXPECT_EQ(made, 1) << "the environment is asked for only once the input is sound";
}

TEST(WorkflowNewTool, ReadsTheRequest) {
  using workflow_new_core::Choice;
  struct Case {
    const char* input;
    workflow_new::Request request;
  };
  // Empty texts for place, session_agent, host and project_id leave those fields unset, and so do
  // values of the wrong type: subdir "yes" stays false and goal 5 stays empty. A group given with
  // place personal is dropped, a goal keeps its outer spaces, and confirm is carried over even for
  // a plan.
  const std::vector<Case> cases{
      {R"({"mode":"plan","name":"demo","confirm":true})", {.name = "demo", .plan = true, .approved = true}},
      {R"({"mode":"plan","name":"demo","place":"","session_agent":"","host":"","project_id":""})",
       {.name = "demo", .plan = true}},
      {R"({"mode":"apply","confirm":true,"name":"demo","subdir":true,"place":"group","group":"team","host":"h",
          "session_agent":"CD01","project_id":"p","goal":" g "})",
       {.name = "demo", .subdir = true, .choice = Choice::group("team"), .host = "h", .agent = "CD01",
        .projectID = "p", .goal = " g ", .approved = true}},
      {R"({"mode":"plan","name":"demo","subdir":"yes","place":"new-group","group":"team/sub","goal":5})",
       {.name = "demo", .choice = Choice::newGroup("team/sub"), .plan = true}},
      {R"({"mode":"plan","name":"demo","place":"personal","group":"ignored"})",
       {.name = "demo", .choice = Choice::personal(), .plan = true}},
  };
  for (const Case& c : cases) {
    const auto request = WorkflowNewTool::request(parsed(c.input));
    // Must be an ASSERT, because the next line dereferences the request.
    ASSERT_TRUE(request.has_value()) << c.input << ": " << request.error();
    EXPECT_EQ(*request, c.request) << c.input;
  }
}

TEST(WorkflowNewTool, ReadsOnlyForAPlan) {
  // No maker of environments is supplied, since the verdict has to come from the input alone.
  const WorkflowNewTool tool({});
  // Only the exact text "plan" under mode counts as reading. A missing mode, one of another type,
  // or input that is no object is treated as a call that may write.
  const struct {
    const char* input;
    bool readsOnly;
  } cases[] = {
      {R"({"mode":"plan","name":"x","confirm":true})", true}, {R"({"mode":"plan"})", true},
      {R"({"mode":"apply","confirm":true})", false},           {R"({"mode":3})", false},
      {R"({"action":"status"})", false},                       {R"(null)", false},
      {R"("plan")", false},                                    {R"({"mode":["plan"]})", false},
  };
  const test::TempDir folder;
  for (const auto& c : cases) EXPECT_EQ(tool.readsOnly(parsed(c.input), folder.path()), c.readsOnly) << c.input;
  // The tool as a whole is not read-only, although single calls can be; the verdict per call is
  // what readsOnly gives.
  EXPECT_FALSE(tool.isReadOnly());
}

TEST(WorkflowNewTool, TheGateAsksForAnApply) {
  using Kind = PermissionDecision::Kind;
  using Mode = PermissionMode;
  const WorkflowNewTool tool({});
  const char* apply = R"({"mode":"apply","name":"demo","confirm":true})";
  const char* plan = R"({"mode":"plan","name":"demo"})";
  // The confirm:true inside the input does not stand in for the gate's own question: an apply
  // still asks in the default, acceptEdits and auto modes. It goes through under bypassPermissions
  // or a rule naming the tool, and plan mode denies it. A plan call is allowed without asking.
  const struct {
    Mode mode;
    std::vector<std::string> allow;
    const char* input;
    Kind kind;
  } cases[] = {
      {Mode::defaultMode, {}, apply, Kind::ask},        {Mode::acceptEdits, {}, apply, Kind::ask},
      {Mode::defaultMode, {"WorkflowNew"}, apply, Kind::allow}, {Mode::plan, {}, apply, Kind::deny},
      {Mode::bypassPermissions, {}, apply, Kind::allow}, {Mode::autoMode, {}, apply, Kind::ask},
      {Mode::defaultMode, {}, plan, Kind::allow},       {Mode::acceptEdits, {}, plan, Kind::allow},
  };
  for (const auto& c : cases) {
    const test::TempDir folder;
    const auto gate =
        PermissionGate::make(c.mode, PermissionRules{c.allow, {}, {}}, {}, folder.path().string(), "/root");
    ASSERT_TRUE(gate.has_value());
    const JSONValue input = parsed(c.input);
    // The gate learns whether the call only reads from readsOnly for this very input, so the same
    // tool name gives allow for the plan and ask for the apply in one mode.
    EXPECT_EQ(gate->evaluate(tool.spec().name, input, tool.readsOnly(input, folder.path()), false).kind, c.kind)
        << permission_mode::rawValue(c.mode) << " " << c.input;
  }
}

// Whole texts are compared, so an added line, a changed order or different spacing shows up here.
// Steps that passed get no line of their own: "folder" and "first-issue" are in the results but
// not in the text.
TEST(WorkflowNewTool, Renders) {
  workflow_new::Report passed;
  passed.project = "team/demo";
  passed.folder = "./demo";
  passed.protectedBranches = {"main", "develop"};
  passed.variable = "present";
  passed.firstIssue = 7;
  passed.results = {{"folder", Status::passed, {}}, {"first-issue", Status::passed, {}}};
  EXPECT_EQ(WorkflowNewTool::text(passed, "apply"),
            "workflow new apply:\n"
            "  new apply: passed\n"
            "  GitLab 프로젝트: team/demo(private)\n"
            "  폴더: ./demo · 보호한 브랜치: main, develop · CI 변수 QUV_INSTALL_BASE_URL: 이미 있어 그대로 뒀다\n"
            "  첫 Issue: #7\n"
            "  다음: 결과를 사용자에게 알린다. 작업은 develop에서 브랜치를 만들어 MR로 한다.\n");
  passed.createdGroup = "team";
  passed.variable = "added";
  // An issue number of 0 means there is none, and its line is left out. In the same text the new
  // group is named after the project, and "added" gives other words for the variable than
  // "present" did.
  passed.firstIssue = 0;
  EXPECT_EQ(WorkflowNewTool::text(passed, "apply"),
            "workflow new apply:\n"
            "  new apply: passed\n"
            "  GitLab 프로젝트: team/demo(private), 새 그룹 team\n"
            "  폴더: ./demo · 보호한 브랜치: main, develop · CI 변수 QUV_INSTALL_BASE_URL: 넣었다\n"
            "  다음: 결과를 사용자에게 알린다. 작업은 develop에서 브랜치를 만들어 MR로 한다.\n");

  // With nothing filled in, the project, folder and issue lines all disappear. The closing hint
  // depends on the status too: a plan that did not pass asks for another plan, not for an apply.
  EXPECT_EQ(WorkflowNewTool::text(workflow_new::Report(), "plan"),
            "workflow new plan:\n"
            "  new plan: not_run\n"
            "  다음: 막힌 검사를 사용자에게 알리고, 고친 뒤 다시 mode:plan으로 계획한다.\n");

  workflow_new::Report plan;
  // Preview lines are printed as they are, between a heading and the status line, so they carry
  // their own two-space indent.
  plan.preview = {"  GitLab: kim/demo", "  README.md: goal"};
  plan.results = {{"folder", Status::passed, {}}};
  EXPECT_EQ(WorkflowNewTool::text(plan, "plan"),
            "workflow new plan:\n"
            "미리보기 — workflow new\n"
            "  GitLab: kim/demo\n"
            "  README.md: goal\n"
            "  new plan: passed\n"
            "  다음: 미리보기를 사용자에게 보여 준다. 분명한 확인을 받은 뒤 같은 인자로 mode:apply, confirm:true로 실행한다.\n");

  workflow_new::Report failed;
  failed.results = {{"folder", Status::passed, {}},
                    {"init", Status::failed, {{"init_blocked", std::nullopt, "init이 blocked로 끝났다(init 결과 참고)"}}}};
  failed.initReport = WorkflowInit::Report{};
  // The nested init report is printed under its own heading ahead of the outer steps. That puts
  // the cause (seal) above the outer init_blocked finding that refers to it.
  failed.initReport->results = {{"bootstrap", Status::blocked, {{"seal", std::nullopt, "봉인이 없다"}}}};
  // A next text set in the report replaces the standard hint for the mode.
  failed.next = "만든 GitLab 프로젝트 kim/demo는 지우지 않았다 — 폴더 .에서 원인을 고친 뒤 init을 다시 실행한다(아직 push하지 않았다)";
  EXPECT_EQ(WorkflowNewTool::text(failed, "apply"),
            "workflow new apply:\n"
            "init 결과:\n"
            "  bootstrap blocked\n"
            "    - seal: 봉인이 없다\n"
            "  init failed\n"
            "    - init_blocked: init이 blocked로 끝났다(init 결과 참고)\n"
            "  new apply: failed\n"
            "  다음: 만든 GitLab 프로젝트 kim/demo는 지우지 않았다 — 폴더 .에서 원인을 고친 뒤 init을 다시 실행한다(아직 push하지 "
            "않았다)\n");
}

TEST(WorkflowNewTool, Spec) {
  const ToolSpec spec = WorkflowNewTool({}).spec();
  EXPECT_EQ(spec.name, "WorkflowNew");
  // Only the opening and the closing sentence of the description are fixed, so the wording between
  // them can change freely.
  EXPECT_TRUE(spec.description.starts_with("Make a new private GitLab project <name> and set it up as an quv workflow"));
  EXPECT_TRUE(spec.description.ends_with("A project made before a later step failed is not deleted: say what is left."));
  const JSONValue* properties = spec.inputSchema.find("properties");
  ASSERT_NE(properties, nullptr);
  // A new input property has to be counted here as well.
  EXPECT_EQ(properties->asObject()->size(), 10u);
  EXPECT_EQ(*properties->find("place")->find("enum"), parsed(R"(["personal","group","new-group"])"));
  // confirm is not required by the schema; its absence from an apply is caught when the tool runs,
  // which allows a plan without it.
  EXPECT_EQ(*spec.inputSchema.find("required"), parsed(R"(["mode","name"])"));
}

}  // namespace
}  // namespace quv::workflow
