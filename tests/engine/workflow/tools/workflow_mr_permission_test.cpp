// How the permission gate treats WorkflowMR calls: reads run unasked, writes take the ordinary path.
#include <gtest/gtest.h>

#include "engine/policy/permissions/permission_gate.h"
#include "support/temp_dir.h"
#include "engine/workflow/tools/workflow_mr_tool.h"
#include "engine/workflow/tools/workflow_pipeline_tool.h"
#include "engine/workflow/tools/workflow_show_tool.h"

namespace quv::workflow {
namespace {

using Kind = PermissionDecision::Kind;
using Mode = PermissionMode;

// Checks the gate's decisions for the merge request tool and the pipeline tool. Each case goes
// through decide, which takes the tool as a parameter, asks it whether the input only reads and
// gives the answer to a new gate. The writing inputs carry confirm: true and are still asked about
// unless a rule, a grant or the mode allows them.
constexpr char kCreate[] = R"({"mode": "create", "title": "t", "body_file": "b.md", "confirm": true})";
constexpr char kMerge[] = R"({"mode": "merge", "iid": 3, "sha": "x", "confirm": true})";
constexpr char kPlan[] = R"({"mode": "plan", "iid": 3})";
constexpr char kStatus[] = R"({"mode": "status"})";

// `allow` rules of the user's own, `session` grants of this session.
Kind decide(Mode mode, const std::vector<std::string>& allow, const char* input, const Tool& tool,
            const std::vector<std::string>& session = {}) {
  const quv::test::TempDir folder;
  // Only the allow list and the session grants are filled, so an allowed write comes from one of
  // them or from the mode itself.
  const auto gate =
      PermissionGate::make(mode, PermissionRules{allow, {}, {}}, session, folder.path().string(), "/root");
  EXPECT_TRUE(gate.has_value());
  const JSONValue value = JSONValue::parse(input).value();
  // Drops all but the kind; these tests do not look at the decision's source.
  return gate->evaluate(tool.spec().name, value, tool.readsOnly(value, folder.path()), false).kind;
}

// Creating and merging ask in both default and acceptEdits mode: leave to edit files does not
// extend to them. Plan mode denies a merge outright but still lets status run.
TEST(WorkflowMRPermission, WritesAskAndReadsRunUnasked) {
  const WorkflowMRTool tool;
  const struct {
    Mode mode;
    std::vector<std::string> allow;
    const char* input;
    Kind kind;
  } cases[] = {
      {Mode::defaultMode, {}, kCreate, Kind::ask},
      {Mode::defaultMode, {}, kMerge, Kind::ask},
      {Mode::acceptEdits, {}, kCreate, Kind::ask},
      {Mode::acceptEdits, {}, kMerge, Kind::ask},
      {Mode::defaultMode, {"WorkflowMR"}, kCreate, Kind::allow},
      {Mode::acceptEdits, {"WorkflowMR"}, kMerge, Kind::allow},
      {Mode::plan, {}, kMerge, Kind::deny},
      {Mode::bypassPermissions, {}, kMerge, Kind::allow},
      {Mode::defaultMode, {}, kPlan, Kind::allow},
      {Mode::defaultMode, {}, kStatus, Kind::allow},
      {Mode::acceptEdits, {}, kPlan, Kind::allow},
      {Mode::plan, {}, kStatus, Kind::allow},
      // In auto mode the gate's question goes to the classifier, which the agent loop asks.
      {Mode::autoMode, {}, kCreate, Kind::ask},
      {Mode::autoMode, {}, kPlan, Kind::allow},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decide(c.mode, c.allow, c.input, tool), c.kind)
        << permission_mode::rawValue(c.mode) << " " << c.input << " " << c.allow.size();
  }
}

// A grant works like an allow rule, but for the session, and covers both create and merge once the
// tool is named.
TEST(WorkflowMRPermission, ASessionGrantCoversTheWrites) {
  const WorkflowMRTool tool;
  EXPECT_EQ(decide(Mode::defaultMode, {}, kMerge, tool, {"WorkflowMR"}), Kind::allow);
  EXPECT_EQ(decide(Mode::acceptEdits, {}, kCreate, tool, {"WorkflowMR"}), Kind::allow);
  // Grants go by tool name, so one for WorkflowPipeline leaves a WorkflowMR write at the question.
  EXPECT_EQ(decide(Mode::defaultMode, {}, kCreate, tool, {"WorkflowPipeline"}), Kind::ask);
}

// Even "wait" counts as reading, so no rule or grant is needed, and plan mode allows a status
// call.
TEST(WorkflowMRPermission, PipelineCallsOnlyRead) {
  const WorkflowPipelineTool tool;
  EXPECT_EQ(decide(Mode::defaultMode, {}, R"({"mode": "wait"})", tool), Kind::allow);
  EXPECT_EQ(decide(Mode::plan, {}, R"({"mode": "status"})", tool), Kind::allow);
}

}  // namespace
}  // namespace quv::workflow
