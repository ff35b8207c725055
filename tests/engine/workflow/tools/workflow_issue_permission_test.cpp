// How the permission gate treats WorkflowIssue calls: plan, read and close_plan run unasked; publish, note and
// close take the ordinary path of a writing call, whatever the model says in confirm.
#include <gtest/gtest.h>

#include "engine/policy/permissions/permission_gate.h"
#include "support/temp_dir.h"
#include "engine/workflow/tools/workflow_issue_tool.h"
#include "small_pack.h"

namespace quv::workflow {
namespace {

using Kind = PermissionDecision::Kind;
using Source = PermissionDecision::Source;
using Mode = PermissionMode;

// Checks which decision the gate reaches for the tool's writing and reading calls in each
// permission mode. Every case goes through decide, which lets the tool judge from the input
// whether the call only reads and hands that answer to the gate. The writing inputs all carry
// confirm: true, so an ask or a deny below shows that the flag does not replace the user's
// permission.
constexpr char kPublish[] = R"({"mode": "publish", "contract": "c.json", "fields": "f.json", "confirm": true})";
constexpr char kNote[] = R"({"mode": "note", "issue": 3, "message": "hi", "confirm": true})";
constexpr char kClose[] = R"({"mode": "close", "issue": 3, "confirm": true})";
constexpr char kPlan[] = R"({"mode": "plan", "contract": "c.json", "fields": "f.json"})";
constexpr char kRead[] = R"({"mode": "read", "issue": 3})";
constexpr char kClosePlan[] = R"({"mode": "close_plan", "issue": 3})";

// `allow` holds rules and `session` holds grants; both name tools. Returns the whole decision, not
// just its kind, because the auto mode check also looks at the source.
PermissionDecision decide(Mode mode, const std::vector<std::string>& allow, const std::vector<std::string>& session,
                          const char* input) {
  const WorkflowIssueTool tool(test::smallPack(), WorkflowIssueTool::defaultPlatform(), IssueWriteGates{});
  const quv::test::TempDir folder;
  // Only the allow list is filled; the other two rule lists stay empty, so no rule of theirs can
  // explain a result.
  const auto gate =
      PermissionGate::make(mode, PermissionRules{allow, {}, {}}, session, folder.path().string(), "/root");
  EXPECT_TRUE(gate.has_value());
  const JSONValue value = JSONValue::parse(input).value();
  // readsOnly sees the parsed input because one tool name covers both reading and writing modes;
  // the name alone could not tell them apart.
  return gate->evaluate(tool.spec().name, value, tool.readsOnly(value, folder.path()), false);
}

// Writes are asked about by default, allowed by a rule or a session grant for the tool, denied in
// plan mode and allowed under bypassPermissions. Reads are allowed in the four modes listed with
// no rule at all.
TEST(WorkflowIssuePermission, WritesTakeTheOrdinaryPathAndReadsRunUnasked) {
  const struct {
    Mode mode;
    std::vector<std::string> allow;
    std::vector<std::string> session;
    std::vector<const char*> inputs;
    Kind kind;
  } cases[] = {
      {Mode::defaultMode, {}, {}, {kPublish, kNote, kClose}, Kind::ask},
      {Mode::acceptEdits, {}, {}, {kPublish, kNote, kClose}, Kind::ask},
      {Mode::defaultMode, {"WorkflowIssue"}, {}, {kPublish, kNote, kClose}, Kind::allow},
      {Mode::acceptEdits, {}, {"WorkflowIssue"}, {kPublish, kNote, kClose}, Kind::allow},
      {Mode::plan, {}, {}, {kPublish, kNote, kClose}, Kind::deny},
      {Mode::bypassPermissions, {}, {}, {kPublish, kNote, kClose}, Kind::allow},
      {Mode::defaultMode, {}, {}, {kPlan, kRead, kClosePlan}, Kind::allow},
      {Mode::acceptEdits, {}, {}, {kPlan, kRead, kClosePlan}, Kind::allow},
      {Mode::plan, {}, {}, {kPlan, kRead, kClosePlan}, Kind::allow},
      {Mode::autoMode, {}, {}, {kPlan, kRead, kClosePlan}, Kind::allow},
  };
  for (const auto& c : cases) {
    for (const char* input : c.inputs) {
      // The two sizes are printed side by side: "10" means one allow rule and no session grant.
      EXPECT_EQ(decide(c.mode, c.allow, c.session, input).kind, c.kind)
          << permission_mode::rawValue(c.mode) << " " << input << " " << c.allow.size() << c.session.size();
    }
  }
  // Auto mode: a writing call is the gate's ordinary question, which the run hands to the classifier.
  for (const char* input : {kPublish, kNote, kClose}) {
    const PermissionDecision decision = decide(Mode::autoMode, {}, {}, input);
    EXPECT_EQ(decision.kind, Kind::ask) << input;
    // The kind alone would not say where the question came from; the source shows it is the gate's
    // default.
    EXPECT_EQ(decision.source, Source::defaultSource) << input;
  }
}

}  // namespace
}  // namespace quv::workflow
