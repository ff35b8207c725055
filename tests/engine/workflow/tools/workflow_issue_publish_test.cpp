// WorkflowIssue modes "plan" and "publish" over the fake issue platform with the pack's own validators and
// the real transactions, in a session folder sealed by the seal writer: the texts the model reads.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/base/sha256.h"
#include "engine/workflow/contract/issue_audit_canonical.h"
#include "engine/workflow/init/bootstrap_gate.h"
#include "engine/workflow/init/bootstrap_inputs.h"
#include "issue_tool_rig.h"

namespace quv::workflow {
namespace {

using issue_tool_test::Rig;
using issue_tool_test::taskContract;
using issue_tool_test::taskFields;
using Op = test::FakeIssuePlatform::Op;

// Runs plans and publishes on the contract.json and fields.json in the rig's session folder and
// compares the whole text, or its fixed parts, with what the tool returns. Expected bodies,
// digests and gate results are computed with the engine's own functions, while headings, labels
// and next steps are written out. The platform's counts and stored issues then show that plans
// write nothing and how far a refused publish came.
constexpr char kPlan[] = R"({"mode": "plan", "contract": "contract.json", "fields": "fields.json"})";
constexpr char kPublish[] = R"({"mode": "publish", "contract": "contract.json", "fields": "fields.json", "confirm": true})";
const std::string kTitle = "[Task] core: tidy the upload client";
const std::string kAgentLine = "에이전트 ID: AB12 (.quv/config.local.json (workflow.agent_id))\n";
const std::string kPlanOnly = "  plan passed\n    - plan_only: 미리보기까지만 검사했고 아무것도 쓰지 않았다(--plan)\n";
const std::string kPlanNext =
    "  다음: 미리보기와 본문을 사용자에게 보여 주고 분명한 확인을 받은 뒤 mode:publish, confirm:true로 게시한다.\n";
const std::string kBlockedNext = "  다음: 막힌 검사를 사용자에게 알리고, 계약·필드를 고친 뒤 다시 mode:plan으로 계획한다.\n";
// Ends with a line feed because the plan's text goes on after it; the publish error ends here, so
// that test strips it.
const std::string kAgentMissing =
    "    - session_agent_missing: 에이전트 ID가 없다: .quv/config.local.json(또는 .quv/config.json)에 "
    "{\"workflow\": {\"agent_id\": \"XXXX\"}}를 두거나 --session-agent XXXX를 준다\n";

// The digest is taken over the canonical JSON, not over the pretty text that goes into the body.
std::string digestOf(const JV& contract) { return SHA256::digestText(IssueAudit::canonicalJSON(contract)); }

// Renders the expected body with the pack's own template, so a change to the template needs no
// change here. The template is always "task", so the contract must be one too.
std::string bodyOf(const JV& contract, const std::string& fields = taskFields()) {
  const auto form = IssuePublish::templateReader(IssueCheckSources::over(bootstrap_test::sourcePack()))("task");
  return form->render(IssueDraft::readFields(fields)->fields, JSONIndent::pretty(contract)).value();
}

// Counts line feeds, not lines: "a\nb\n" gives 2, but "a\nb" gives 1. It fits a body that ends
// with a line feed.
std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// The tool's texts end without a line feed, so every one at the end goes: "a\n\n" becomes "a".
std::string withoutTrailingLineFeeds(std::string text) {
  while (text.ends_with('\n')) text.pop_back();
  return text;
}

// A new rig already holds the files of draft task 1. The expected text gives the line count twice,
// in the preview and above the body, and promises validation:passed only for when the read-back
// matches.
TEST(WorkflowIssuePublish, ThePlanOfANewIssueWritesNothing) {
  Rig rig;
  const std::string body = bodyOf(taskContract(1, "draft"));
  const std::string n = std::to_string(lines(body));
  EXPECT_EQ(rig.run(kPlan),
            (ToolOutput{"Issue 계획: 새 Issue #1\n" + kAgentLine + "미리보기 — 새 Issue #1\n  제목: " + kTitle +
                            "\n  라벨: (없음) → agent::AB12, validation:passed (validation:passed는 다시 읽어 맞을 때만 "
                            "붙인다)\n  계약: owner agent::AB12 · digest " + digestOf(taskContract(1, "draft")) +
                            "\n  본문: " + n + "줄 (새로 만듦)\n" + kPlanOnly + "  제목: " + kTitle +
                            "\n  검사: passed\n" + kPlanNext + "본문(" + n + "줄):\n" + withoutTrailingLineFeeds(body),
                        false,
                        {}}));
  EXPECT_EQ(rig.platform.count(Op::create), 0u);
  EXPECT_EQ(rig.platform.count(Op::note), 0u);
  // "#1" in the plan is only the number the issue would get; nothing is created or reserved under
  // it.
  EXPECT_FALSE(rig.platform.issue(1));
}

// The heading has no number, since GitLab was never asked for one. The plan still shows the body,
// which comes from local files alone, and is no error; the publish is an error and leaves the body
// out.
TEST(WorkflowIssuePublish, WithoutAnAgentIDNothingReachesGitLab) {
  Rig rig;
  std::filesystem::remove(rig.session() / ".quv/config.local.json");
  const std::string body = bodyOf(taskContract(1, "draft"));
  const std::string n = std::to_string(lines(body));
  EXPECT_EQ(rig.run(kPlan), (ToolOutput{"Issue 계획: 새 Issue\n  publish blocked\n" + kAgentMissing + "  제목: " +
                                            kTitle + "\n  검사: blocked\n" + kBlockedNext + "본문(" + n + "줄):\n" +
                                            withoutTrailingLineFeeds(body),
                                        false,
                                        {}}));
  EXPECT_EQ(rig.run(kPublish),
            ToolOutput::error("workflow issue publish 새 Issue: blocked\n  publish blocked\n" +
                              withoutTrailingLineFeeds(kAgentMissing)));
  EXPECT_TRUE(rig.platform.calls().empty());
}

TEST(WorkflowIssuePublish, AnUnsealedProjectStopsAtTheGate) {
  Rig rig;
  std::filesystem::remove_all(rig.session() / ".agent-workflow");
  // Judges the same folder with the same pack as the tool does, so the expected lines follow the
  // gate's own wording.
  const auto gate = WorkflowBootstrap::gateResult(
      "bootstrap-gate", WorkflowBootstrap::judge(rig.session(), [] {
        return WorkflowBootstrap::inputs(bootstrap_test::sourcePack());
      }));
  // Stops the test if the folder still passes, as the texts below would then be built from a
  // passed result and prove nothing about a refusal.
  ASSERT_NE(gate.status, WorkflowCheckResult::Status::passed);
  const ToolOutput plan = rig.run(kPlan);
  EXPECT_FALSE(plan.isError);
  // The transaction's clean passes show no lines; then the gate alone, without the agent check.
  EXPECT_TRUE(plan.content.starts_with("Issue 계획: 새 Issue #1\n" + kAgentLine + WorkflowIssueTool::results({gate}) +
                                       "  제목: " + kTitle + "\n  검사: blocked\n" + kBlockedNext + "본문("))
      << plan.content;
  const ToolOutput publish = rig.run(kPublish);
  EXPECT_TRUE(publish.isError);
  // "#1" shows that the platform had been asked for the next number before the gate stopped the
  // publish.
  EXPECT_EQ(publish.content, "workflow issue publish 새 Issue #1: blocked\n" + kAgentLine +
                                 withoutTrailingLineFeeds(WorkflowIssueTool::results({gate})));
  // The agent check asks for the current user and comes after the seal gate, so it is never
  // reached here. The passed publish further down counts exactly one such call.
  EXPECT_EQ(rig.platform.count(Op::currentUser), 0u);
  EXPECT_EQ(rig.platform.count(Op::create), 0u);
}

// All three calls stop while the draft is being made, before anything is asked of the platform.
TEST(WorkflowIssuePublish, DraftFailures) {
  Rig rig;
  // Two fields the template knows and one it does not: the unknown one fails the draft instead of
  // being dropped.
  rig.write(taskContract(1, "draft"),
            IssueDraft::fieldsDocument("task", {{"goal", "g"}, {"included_scope", "s"}, {"no_such_field", "x"}}));
  const ToolOutput failed = rig.run(kPlan);
  EXPECT_TRUE(failed.isError);
  EXPECT_TRUE(failed.content.starts_with("workflow issue draft: failed\n본문을 만들 수 없다: ")) << failed.content;
  // The contract still says "task" while the fields say "bug"; the two types must agree before a
  // body is made.
  rig.write(taskContract(1, "draft"), IssueDraft::fieldsDocument("bug", {{"goal", "g"}}));
  EXPECT_EQ(rig.run(kPlan), ToolOutput::error("workflow issue draft: blocked\n작성 필드의 issue_type \"bug\"가 계약 "
                                              "classification.type \"task\"와 다르다"));
  // "[]" is valid JSON but not an object. The "bug" fields from the step above are still in place,
  // yet only the configuration is named, so it is read before the types are compared.
  rig.dir.write(".quv/config.local.json", "[]");
  EXPECT_EQ(rig.run(kPlan),
            ToolOutput::error("workflow issue draft: blocked\n  .quv/config.local.json가 JSON 객체가 아니다"));
  EXPECT_TRUE(rig.platform.calls().empty());
}

// First plans an edit with the very contract and fields the issue was made from, then with a new
// state and a new goal. "issue": 1 in the input is what makes the plan an edit.
TEST(WorkflowIssuePublish, AnEditWithNothingChangedAndWithChanges) {
  Rig rig;
  rig.addTask(1, "draft");
  rig.write(taskContract(1, "draft"), taskFields());
  const ToolOutput same = rig.run(R"({"mode": "plan", "contract": "contract.json", "fields": "fields.json", "issue": 1})");
  EXPECT_FALSE(same.isError);
  EXPECT_TRUE(same.content.starts_with("Issue 계획: Issue #1 고치기\n" + kAgentLine + "미리보기 — #1 고치기\n  제목: 같음 — " +
                                       kTitle + "\n"))
      << same.content;
  EXPECT_NE(same.content.find("\n  본문: 같음\n"), std::string::npos) << same.content;

  rig.write(taskContract(1, "triage"), taskFields("Two retry loops are one too many."));
  const ToolOutput changed =
      rig.run(R"({"mode": "plan", "contract": "contract.json", "fields": "fields.json", "issue": 1})");
  EXPECT_FALSE(changed.isError);
  // Compares the description stored on the platform with the body the new files render to, in that
  // order: lines only in the new body count as added.
  const BodyDiff diff = lineDiff(rig.platform.issue(1)->description.value_or(""),
                                 bodyOf(taskContract(1, "triage"), taskFields("Two retry loops are one too many.")));
  // Rebuilds the preview's block from the diff: the counts, the changed sections joined by ", ",
  // then each diff line indented by four spaces.
  std::string shown = "  본문: +" + std::to_string(diff.added) + " -" + std::to_string(diff.removed) + "줄 (바뀐 절: ";
  for (std::size_t i = 0; i < diff.sections.size(); ++i) shown += (i ? ", " : "") + diff.sections[i];
  shown += ")\n";
  for (const std::string& line : diff.lines) shown += "    " + line + "\n";
  EXPECT_NE(changed.content.find(shown), std::string::npos) << changed.content << "\n--- want\n" << shown;
  // The block above comes from the same lineDiff the tool uses and would follow a mistake in it,
  // so the main parts are also written out. One goal line and one contract line are replaced,
  // which gives +2 -2, and the new line stands before the old one.
  EXPECT_NE(changed.content.find("  본문: +2 -2줄 (바뀐 절: goal, Machine-readable Contract)\n"
                                 "    + Two retry loops are one too many.\n"
                                 "    - One retry loop is easier to reason about.\n"),
            std::string::npos)
      << changed.content;
  EXPECT_EQ(rig.platform.count(Op::update), 0u);
}

// Looks at both sides of a publish: the text for the model, then the title, body and labels that
// the platform really holds.
TEST(WorkflowIssuePublish, APassedPublishIsReadBack) {
  Rig rig;
  EXPECT_EQ(rig.run(kPublish),
            (ToolOutput{"workflow issue publish: passed\n  새 Issue #1\n  제목: " + kTitle +
                            "\n  쓴 것: true\n  다음: 결과를 사용자에게 알린다(주의가 있으면 함께). 본문·라벨은 GitLab에서 "
                            "다시 읽어 확인했다.",
                        false,
                        {}}));
  const auto issue = rig.platform.issue(1);
  ASSERT_TRUE(issue);
  EXPECT_EQ(issue->title, kTitle);
  EXPECT_EQ(issue->description, bodyOf(taskContract(1, "draft")));
  // validation:passed is only put on after the body read back matched, so its presence shows that
  // this step ran too.
  EXPECT_EQ(issue->labels, (std::vector<std::string>{"agent::AB12", "validation:passed"}));
  EXPECT_EQ(rig.platform.count(Op::currentUser), 1u);  // the agent check of the write gates
}

}  // namespace
}  // namespace quv::workflow
