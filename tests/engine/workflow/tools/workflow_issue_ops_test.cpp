// WorkflowIssue modes "read", "note", "close_plan" and "close" over the fake issue platform with the real
// transactions, in a session folder sealed by the seal writer: the texts the model reads, and no write before
// the agent lookup and the write gates passed.
#include <gtest/gtest.h>

#include "issue_tool_rig.h"

namespace quv::workflow {
namespace {

using issue_tool_test::Rig;
using Op = test::FakeIssuePlatform::Op;

// Each test builds a fresh rig, seeds the fake platform, sends one JSON call at a time through
// rig.run and compares the text that comes back. The platform's stored issues and call counts then
// show whether anything was written. Steps inside a test build on each other: files removed from
// the session folder stay removed, and counts run on until clearCalls. The constants are the
// pieces of expected text shared by several calls; their line feeds are part of the comparison.
const std::string kReadNext = "\n  다음: 읽기만 했다. 필요한 내용을 사용자에게 알린다.";
const std::string kOpNext = "  다음: 결과를 사용자에게 알린다. GitLab에서 다시 읽어 확인했다.";
const std::string kAgentLine = "에이전트 ID: AB12 (.quv/config.local.json (workflow.agent_id))\n";
// Names #3 outright, so it only fits the test that closes issue 3. The plan and the close both
// print this step, with different lines after it.
const std::string kAlreadyClosed = "  platform-read passed\n    - already_closed: #3는 이미 닫혀 있다. 아무것도 쓰지 않는다\n";

// Takes the stamp from the fake itself, so the expected texts need no fixed clock. The issue is
// dereferenced unchecked and must have been added before.
std::string updatedAt(const Rig& rig, std::int64_t iid) { return rig.platform.issue(iid)->updatedAt; }

// Issue 1 has neither description nor contract: the missing body is shown as an empty string, and
// contract_error stands where contract_state and contract_owner would be. Asking for notes on an
// issue that has none adds no member.
TEST(WorkflowIssueOps, ReadAnIssueWithAndWithoutItsComments) {
  Rig rig;
  rig.platform.addIssue("No body", std::nullopt, {"bug", "agent::AB12"});
  EXPECT_EQ(rig.run(R"({"mode": "read", "issue": 1, "notes": true})"),
            (ToolOutput{"{\n  \"iid\": 1,\n  \"title\": \"No body\",\n  \"state\": \"opened\",\n  \"labels\": [\n    "
                        "\"bug\",\n    \"agent::AB12\"\n  ],\n  \"updated_at\": \"" + updatedAt(rig, 1) +
                            "\",\n  \"contract_error\": \"missing_issue_contract_marker\",\n  \"body\": \"\"\n}" + kReadNext,
                        false,
                        {}}));
  // The contract names an owner but no state, so the read below shows contract_state "None" beside
  // the owner and reports no contract_error.
  const std::string body = "Text\n<!-- agent-workflow-contract:v1:start\n{\"workflow\": {\"owner\": \"agent::AB12\"}}\n"
                           "agent-workflow-contract:v1:end -->\n";
  const std::int64_t two = rig.platform.addIssue("Owner only", body);
  // A system note is never shown but still uses up an id: after two issues and this note, the two
  // comments added later are expected as 4 and 5.
  rig.platform.addNote(two, {.body = "set label", .system = true, .author = "quv-bot",
                             .createdAt = "2026-01-01T00:00:00Z", .updatedAt = "2026-01-01T00:00:00Z"});
  // Stops before the closing brace so that each expectation can end the object or go on with
  // "notes". It is built once, before the users' comments are added, and so relies on addNote
  // leaving updated_at as it was.
  const std::string head = "{\n  \"iid\": 2,\n  \"title\": \"Owner only\",\n  \"state\": \"opened\",\n  \"labels\": [],\n"
                           "  \"updated_at\": \"" + updatedAt(rig, 2) +
                           "\",\n  \"contract_state\": \"None\",\n  \"contract_owner\": \"agent::AB12\",\n  \"body\": " +
                           JSONIndent::encodeString(body);
  // Only system notes: no "notes" member at all.
  EXPECT_EQ(rig.run(R"({"mode": "read", "issue": 2, "notes": true})").content, head + "\n}" + kReadNext);
  // Changed a day after it was created, which gives "edited": true. The next comment has equal
  // stamps and gets no "edited" member at all.
  rig.platform.addNote(two, {.body = "first", .author = "ann", .createdAt = "2026-01-01T00:00:00Z",
                             .updatedAt = "2026-01-02T00:00:00Z"});
  rig.platform.addNote(two, {.body = "second", .author = "bob", .createdAt = "2026-01-03T00:00:00Z",
                             .updatedAt = "2026-01-03T00:00:00Z"});
  EXPECT_EQ(rig.run(R"({"mode": "read", "issue": 2, "notes": true})").content,
            head + ",\n  \"notes\": [\n    {\n      \"id\": 4,\n      \"author\": \"ann\",\n      \"created_at\": "
                   "\"2026-01-01T00:00:00Z\",\n      \"edited\": true,\n      \"body\": \"first\"\n    },\n    {\n      "
                   "\"id\": 5,\n      \"author\": \"bob\",\n      \"created_at\": \"2026-01-03T00:00:00Z\",\n      "
                   "\"body\": \"second\"\n    }\n  ]\n}" + kReadNext);
  // The comments exist by now, but without "notes": true the result is the same as before they
  // were added.
  EXPECT_EQ(rig.run(R"({"mode": "read", "issue": 2})").content, head + "\n}" + kReadNext);
  // Read failures: the issue, then its comments.
  rig.platform.fail(Op::read, rig.platform.count(Op::read) + 1,
                    gitlab::Failure{gitlab::Code::unreachable, "https://user:pw@gitlab.example.com 닿지 않는다"});
  // The failure is set for read number count + 1, which is the very next one, however many reads
  // the calls above have used.
  const ToolOutput unread = rig.run(R"({"mode": "read", "issue": 2})");
  EXPECT_TRUE(unread.isError);
  EXPECT_TRUE(unread.content.starts_with("workflowissue: issue view #2: gitlab_unreachable: ")) << unread.content;
  // The failure message carries a user and password in its URL; that part must not reach the text
  // the model reads.
  EXPECT_EQ(unread.content.find("pw@"), std::string::npos) << unread.content;
  // Here the issue itself reads well and only its comments fail. The whole call is then an error,
  // not an issue shown without its comments.
  rig.platform.fail(Op::notes, rig.platform.count(Op::notes) + 1, gitlab::Failure{gitlab::Code::forbidden, "금지"});
  const ToolOutput notes = rig.run(R"({"mode": "read", "issue": 2, "notes": true})");
  EXPECT_EQ(notes, ToolOutput::error("workflowissue: issue view #2: #2 댓글을 읽지 못했다: glab_forbidden: 금지"));
  // Op::note is the write and Op::notes the read. Comments seeded with addNote do not count as
  // writes.
  EXPECT_EQ(rig.platform.count(Op::note), 0u);
}

// One rig goes through three states: sealed with an agent ID, then unsealed, then also without the
// ID. The order matters, since each later refusal is judged in the folder the earlier step left
// behind.
TEST(WorkflowIssueOps, ANoteRunsTheWriteGatesFirst) {
  Rig rig;
  rig.addTask(1, "draft");
  EXPECT_EQ(rig.run(R"({"mode": "note", "issue": 1, "message": " Looked at it.\n"})").content,
            (std::string{"workflow issue note: passed\n  Issue #1: 댓글을 남겼다\n  platform-note passed\n    - "
                        "note_written: 댓글 2를 남기고 다시 읽어 확인했다\n" + kOpNext}));
  EXPECT_EQ(rig.platform.calls().back().args, "1");  // the read-back of the comments
  // The end marker of an audit record in the middle of a message is enough to refuse it, because a
  // comment holding one could be taken for a record that only publish may leave.
  EXPECT_EQ(rig.run(R"({"mode": "note", "issue": 1, "message": "x agent-workflow-lifecycle-audit:v1:end --> y"})"),
            ToolOutput::error("workflow issue note #1: blocked (쓴 것: false)\n  platform-note blocked\n    - "
                              "note_contains_audit_marker: 댓글에 lifecycle 감사 기록 marker가 있다 — 감사 기록은 issue "
                              "publish만 남긴다"));
  // The count runs on from the first call, so 1 means that the refused message added nothing.
  EXPECT_EQ(rig.platform.count(Op::note), 1u);

  // Unsealed: the gate refuses before any comment is written.
  std::filesystem::remove_all(rig.session() / ".agent-workflow");
  // The agent line comes before the blocked gate, so the ID was already found when the seal was
  // judged. The comparison stops at "state_" and leaves the rest of the gate's code open.
  const ToolOutput unsealed = rig.run(R"({"mode": "note", "issue": 1, "message": "Another."})");
  EXPECT_TRUE(unsealed.isError);
  EXPECT_TRUE(unsealed.content.starts_with("workflow issue note #1: blocked (쓴 것: false)\n" + kAgentLine +
                                           "  bootstrap-gate blocked\n    - state_"))
      << unsealed.content;
  // No agent ID: refused under the word note, nothing asked of GitLab.
  std::filesystem::remove(rig.session() / ".quv/config.local.json");
  // Clears the record of the earlier calls, so that the empty list and the zero count below speak
  // for the next call alone. The folder is still unsealed, yet only the missing agent is reported:
  // the agent lookup comes before the seal gate.
  rig.platform.clearCalls();
  EXPECT_EQ(rig.run(R"({"mode": "note", "issue": 1, "message": "Another."})"),
            ToolOutput::error("workflow issue note #1: blocked (쓴 것: false)\n  note blocked\n    - "
                              "session_agent_missing: 에이전트 ID가 없다: .quv/config.local.json(또는 .quv/config.json)에 "
                              "{\"workflow\": {\"agent_id\": \"XXXX\"}}를 두거나 --session-agent XXXX를 준다"));
  EXPECT_TRUE(rig.platform.calls().empty());
  EXPECT_EQ(rig.platform.count(Op::note), 0u);
}

// Issues 1 and 2 only take up the first numbers, so that the finished task is #3. The test then
// plans, closes, and does both again on the closed issue.
TEST(WorkflowIssueOps, PlanAndCloseAnIssueThatIsDone) {
  Rig rig;
  rig.addTask(1, "draft");
  rig.addTask(2, "draft");
  const std::int64_t three = rig.addTask(3, "done");
  // The preview indents the comment line by line. The blank line inside the message stays as four
  // spaces, while the three line feeds at its end are dropped.
  EXPECT_EQ(rig.run(R"({"mode": "close_plan", "issue": 3, "message": "Done.\n\nSee !3.\n\n\n"})"),
            (ToolOutput{"Issue #3 닫기 계획\n" + kAgentLine +
                            "미리보기 — #3 닫기\n  제목: [Task] core: tidy the upload client\n  계약 workflow.state: done · "
                            "GitLab: opened → closed\n  닫기 전 댓글:\n    Done.\n    \n    See !3.\n  plan passed\n    - "
                            "plan_only: 미리보기까지만 검사했고 아무것도 쓰지 않았다(--plan)\n  검사: passed\n  다음: "
                            "미리보기를 사용자에게 보여 주고 분명한 확인을 받은 뒤 mode:close, confirm:true로 닫는다.",
                        false,
                        {}}));
  // The plan showed the comment it was given but posted none.
  EXPECT_EQ(rig.platform.count(Op::note), 0u);
  // This call has no message of its own, and the one given to the plan is not carried over: the
  // issue closes without a comment.
  EXPECT_EQ(rig.run(R"({"mode": "close", "issue": 3, "confirm": true})"),
            (ToolOutput{"workflow issue close: passed\n  Issue #3: 닫았다\n" + kOpNext, false, {}}));
  EXPECT_EQ(rig.platform.issue(three)->state, "closed");
  EXPECT_EQ(rig.platform.count(Op::note), 0u);  // no message, no comment

  // Closed already: a passed plan with the already-closed step, and a close that wrote nothing.
  EXPECT_EQ(rig.run(R"({"mode": "close_plan", "issue": 3})"),
            (ToolOutput{"Issue #3 닫기 계획\n" + kAgentLine + kAlreadyClosed +
                            "  검사: passed\n  다음: 이미 닫혀 있다. 사용자에게 알린다(쓸 것 없음).",
                        false,
                        {}}));
  // Closing a closed issue is a pass, not an error; the text says that nothing was written and
  // shows the step that found it closed.
  EXPECT_EQ(rig.run(R"({"mode": "close", "issue": 3, "confirm": true})"),
            (ToolOutput{"workflow issue close: passed\n  Issue #3: 이미 닫혀 있었다(쓰지 않았다)\n" + kAlreadyClosed + kOpNext,
                        false,
                        {}}));
}

// The task is "done", so its contract state does not stand in the way of closing; the removed
// .quv/workflow.json is what blocks it.
TEST(WorkflowIssueOps, ACloseTheGatesRefuse) {
  Rig rig;
  const std::int64_t one = rig.addTask(1, "done");
  std::filesystem::remove(rig.session() / ".quv/workflow.json");
  const std::string refused = "  agent-registry blocked\n    - workflow_not_initialized: 이 저장소에 .quv/workflow.json가 "
                              "없다(quv workflow init 전). quv workflow init으로 에이전트 ID를 등록한 뒤 쓴다";
  // A blocked plan is still a good answer, as its purpose is to report the checks, so isError
  // stays false. The close below meets the same refusal and is an error.
  const ToolOutput plan = rig.run(R"({"mode": "close_plan", "issue": 1})");
  EXPECT_FALSE(plan.isError);
  EXPECT_EQ(plan.content, "Issue #1 닫기 계획\n" + kAgentLine + refused +
                              "\n  검사: blocked\n  다음: 막힌 검사를 사용자에게 알린다. 계약 상태가 done·cancelled가 아니면 "
                              "먼저 게시(mode:plan/publish)한다.");
  EXPECT_EQ(rig.run(R"({"mode": "close", "issue": 1, "confirm": true})"),
            ToolOutput::error("workflow issue close #1: blocked (쓴 것: false)\n" + kAgentLine + refused));
  // The refusal must leave the platform as it was: the issue still open and no update sent.
  EXPECT_EQ(rig.platform.issue(one)->state, "opened");
  EXPECT_EQ(rig.platform.count(Op::update), 0u);
  // A local configuration that does not read: "close" blocked, the close-plan text for the plan.
  rig.dir.write(".quv/config.local.json", R"({"workflow": {"agent_id": "ab12"}})");
  // The ID must be four capital letters or digits, so "ab12" is refused. .quv/workflow.json is
  // still missing here, but only the ID is named, because the agent lookup stops the call first.
  EXPECT_EQ(rig.run(R"({"mode": "close", "issue": 1, "confirm": true})"),
            ToolOutput::error("workflow issue close #1: blocked (쓴 것: false)\n  close blocked\n    - "
                              "session_agent_unreadable: .quv/config.local.json의 workflow.agent_id가 대문자·숫자 네 "
                              "글자가 아니다"));
  EXPECT_FALSE(rig.run(R"({"mode": "close_plan", "issue": 1})").isError);
}

}  // namespace
}  // namespace quv::workflow
