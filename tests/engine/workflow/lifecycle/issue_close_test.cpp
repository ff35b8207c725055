// The close and note transactions over the fake issue platform.
#include "engine/workflow/lifecycle/issue_close.h"

#include <gtest/gtest.h>

#include "engine/workflow/lifecycle/issue_audit.h"
#include "publish_rig.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;
using Op = test::FakeIssuePlatform::Op;
using When = test::FakeIssuePlatform::When;
using testing::Row;
namespace IT = IssueTransaction;

// Issue #1 in `state`, owned by agent::AB12; its number.
std::int64_t issueIn(test::FakeIssuePlatform& platform, std::string_view state,
                     std::vector<std::string> labels = {"agent::AB12", "validation:passed"}) {
  // The platform assigns the number, which is 1 on a fresh platform; that is why the tests below
  // can write 1 directly.
  return platform.addIssue("[Task] api: retry the upload", testing::rigBody(testing::rigContract("#1", state)),
                           std::move(labels));
}

// These inputs can be judged without the issue, so each has to stop with a single row, no plan and
// no call to GitLab at all.
TEST(IssueClosePrepare, StopsBeforeReading) {
  struct Case {
    std::string session;
    std::string note;
    Row row;
    std::string code;
  };
  // The first three sessions are too short, in lower case and with punctuation. A note of spaces
  // is refused, whereas an empty one, used in the tests below, simply means closing without a
  // comment. Text with an audit marker is refused because the audit reader looks for those markers
  // in comments.
  for (const Case& c : std::vector<Case>{
           {"AB1", "", {"session-agent", Status::blocked}, "session_agent_missing"},
           {"ab12", "", {"session-agent", Status::blocked}, "session_agent_missing"},
           {"AB-1", "", {"session-agent", Status::blocked}, "session_agent_missing"},
           {"AB12", "   ", {"platform-note", Status::blocked}, "empty_note"},
           {"AB12", "done, see agent-workflow-lifecycle-audit:v1:end --> here", {"platform-note", Status::blocked},
            "note_contains_audit_marker"},
       }) {
    // A new platform for each case keeps the check for an empty call log meaningful.
    test::FakeIssuePlatform platform;
    const auto got = IT::prepareClose(platform, 1, c.session, "agent::AB12", c.note);
    EXPECT_FALSE(got.plan);
    EXPECT_EQ(testing::rows(got.report), std::vector<Row>{c.row}) << c.session << c.note;
    EXPECT_EQ(testing::codes(got.report.results[0]), std::vector<std::string>{c.code});
    EXPECT_EQ(got.report.mode, "close");
    EXPECT_TRUE(platform.calls().empty());
  }
}

TEST(IssueClosePrepare, Verdicts) {
  test::FakeIssuePlatform platform;
  issueIn(platform, "done");
  const auto ok = IT::prepareClose(platform, 1, "AB12", "agent::AB12", "");
  ASSERT_TRUE(ok.plan);
  EXPECT_EQ(testing::rows(ok.report), (std::vector<Row>{{"platform-read", Status::passed},
                                                        {"ownership", Status::passed},
                                                        {"issue-lifecycle", Status::passed}}));
  EXPECT_EQ(ok.plan->state, "done");
  // The plan carries the token of the issue as it was read. The execute step reads again and stops
  // if the issue has changed since.
  EXPECT_EQ(ok.plan->token, gitlab::GitLabClient::token(ok.plan->current));

  issueIn(platform, "review");
  const auto review = IT::prepareClose(platform, 2, "AB12", "agent::AB12", "");
  EXPECT_FALSE(review.plan);
  const WorkflowCheckResult& lifecycle = review.report.results.back();
  // Two findings: the first names the broken rule, the second tells the user what to do next, and
  // it is the second whose message is compared below.
  EXPECT_EQ(testing::codes(lifecycle), (std::vector<std::string>{"close_requires_terminal_canonical_state", "close_next"}));
  EXPECT_EQ(lifecycle.findings[1].message,
            "계약 workflow.state가 review다. 일이 끝났으면 issue publish로 done을(이미 끝난 일은 "
            "completion-reconciliation: --completion-mr·--human-approval), 그만두면 cancelled를 먼저 게시한 뒤 닫는다");

  // The state alone would allow closing, but without an agent label nobody owns the issue, so
  // ownership blocks it.
  issueIn(platform, "done", {"bug"});
  const auto unowned = IT::prepareClose(platform, 3, "AB12", "agent::AB12", "");
  EXPECT_FALSE(unowned.plan);
  EXPECT_EQ(testing::rows(unowned.report)[1], (Row{"ownership", Status::blocked}));

  platform.addIssue("closed", "x", {"agent::AB12"});
  // An issue that is already closed passes but yields no plan, so a caller must look at the plan,
  // not just the status, before executing. Its body "x" has no contract, which shows that the
  // closed state is settled before the contract is looked at.
  platform.changeIssue(4, [](test::MemoryIssue& i) { i.state = "closed"; });
  const auto closed = IT::prepareClose(platform, 4, "AB12", "agent::AB12", "");
  EXPECT_FALSE(closed.plan);
  EXPECT_EQ(closed.report.status, Status::passed);
  EXPECT_EQ(closed.report.results.at(0).findings.at(0).message, "#4는 이미 닫혀 있다. 아무것도 쓰지 않는다");

  platform.addIssue("no contract", "just text", {"agent::AB12"});
  const auto bare = IT::prepareClose(platform, 5, "AB12", "agent::AB12", "");
  // For an open issue, by contrast, a body without a contract blocks at the lifecycle step.
  EXPECT_EQ(testing::rows(bare.report).back(), (Row{"issue-lifecycle", Status::blocked}));
}

TEST(IssueClosePrepare, AStateThatIsNoTextEndsBeforeTheCloseRule) {
  // The edit judgement ends on a state that is no string before the close rule runs, so no close_next.
  for (const std::optional<std::string> state : {std::optional<std::string>(), std::optional<std::string>("3")}) {
    test::FakeIssuePlatform platform;
    const JV contract = testing::changed(testing::rigContract("#1", "review"), {"workflow/state", state});
    platform.addIssue("t", testing::rigBody(contract), {"agent::AB12"});
    const auto got = IT::prepareClose(platform, 1, "AB12", "agent::AB12", "");
    EXPECT_FALSE(got.plan);
    // The rig starts from "review", which would normally bring the close rule's two findings. A
    // single different code proves that the close rule did not run.
    EXPECT_EQ(testing::codes(got.report.results.back()), std::vector<std::string>{"missing_current_workflow_state"});
  }
}

TEST(IssueCloseExecute, ClosesWithAComment) {
  test::FakeIssuePlatform platform;
  issueIn(platform, "done");
  auto prepared = IT::prepareClose(platform, 1, "AB12", "agent::AB12", "  Shipped in !4.\n");
  ASSERT_TRUE(prepared.plan);
  const IssueReport report = IT::executeClose(platform, *prepared.plan, prepared.report);
  // The first three rows come from prepareClose and are carried on in the report that executeClose
  // extends. The comment is written and verified before the close, so a failure there leaves the
  // issue open.
  EXPECT_EQ(testing::rows(report), (std::vector<Row>{{"platform-read", Status::passed},
                                                     {"ownership", Status::passed},
                                                     {"issue-lifecycle", Status::passed},
                                                     {"confirmation", Status::passed},
                                                     {"freshness-recheck", Status::passed},
                                                     {"platform-note", Status::passed},
                                                     {"platform-write", Status::passed},
                                                     {"readback", Status::passed}}));
  EXPECT_EQ(report.status, Status::passed);
  EXPECT_TRUE(report.wrote);
  EXPECT_EQ(platform.issue(1)->state, "closed");
  // The last call is a read: success is reported from the state GitLab returns afterwards, not
  // from the answer to the update.
  EXPECT_EQ(platform.calls().back(), (test::FakeIssuePlatform::Call{Op::read, "1"}));
}

// Breaks the close at one step after another and checks the last row, its first code, whether the
// report admits a write, and the real state of the issue. `wrote` is also true when a write was
// attempted and its outcome is unknown, so false means that nothing was sent.
TEST(IssueCloseExecute, WhereTheCloseStopped) {
  const gitlab::Failure down{gitlab::Code::unreachable, "down", 0};
  struct Case {
    std::string name;
    std::string note;
    std::function<void(test::FakeIssuePlatform&)> script;
    // Runs between planning and executing. In executeClose the first read is the freshness check
    // and the second the read-back, while the first notes call verifies the comment; the scripts
    // pick their step by these numbers.
    Row last;
    std::string code;
    bool wrote;
    std::string state;  // of the issue afterwards
  };
  const std::vector<Case> cases = {
      {"changed since the plan", "",
       [](auto& p) { p.changeIssue(1, [](test::MemoryIssue& i) { i.labels.push_back("bug"); }); },
       {"freshness-recheck", Status::failed}, "stale_freshness_token", false, "opened"},
      {"re-read failed", "", [&](auto& p) { p.fail(Op::read, 1, down); }, {"freshness-recheck", Status::blocked},
       "gitlab_unreachable", false, "opened"},
      {"comment not found again", "bye", [](auto& p) { p.before(Op::notes, 1, [](auto& q) { q.hideNote(q.issue(1)->notes.back().id); }); },
       {"platform-note", Status::failed}, "note_readback_missing", true, "opened"},
      {"comment read back differs", "bye",
       [](auto& p) { p.before(Op::notes, 1, [](auto& q) { q.alterNote(q.issue(1)->notes.back().id, "other"); }); },
       {"platform-note", Status::failed}, "note_readback_mismatch", true, "opened"},
      {"comment write failed", "bye", [&](auto& p) { p.fail(Op::note, 1, down); }, {"platform-note", Status::failed},
       "write_outcome_unknown", true, "opened"},
      {"close failed after GitLab closed", "", [&](auto& p) { p.fail(Op::update, 1, down, When::after); },
       {"platform-write", Status::failed}, "write_outcome_unknown", true, "closed"},
      {"still open when read back", "",
       [](auto& p) {
         // Reopens the issue after the update and just before the read-back, as if someone else
         // had acted in between.
         p.before(Op::read, 2, [](auto& q) { q.changeIssue(1, [](test::MemoryIssue& i) { i.state = "opened"; }); });
       },
       {"readback", Status::failed}, "readback_not_closed", true, "opened"},
      {"body changed while closing", "",
       [](auto& p) {
         // Here the issue does stay closed; only its body differs from the planned one, and that
         // alone fails the read-back.
         p.before(Op::read, 2, [](auto& q) { q.changeIssue(1, [](test::MemoryIssue& i) { *i.description += "x"; }); });
       },
       {"readback", Status::failed}, "readback_body_digest_mismatch", true, "closed"},
  };
  for (const Case& c : cases) {
    test::FakeIssuePlatform platform;
    issueIn(platform, "done");
    auto prepared = IT::prepareClose(platform, 1, "AB12", "agent::AB12", c.note);
    ASSERT_TRUE(prepared.plan) << c.name;
    // prepareClose has already read the issue once. Clearing the log restarts the numbering, so
    // that read 1 in a script means the first read of executeClose.
    platform.clearCalls();
    c.script(platform);
    const IssueReport report = IT::executeClose(platform, *prepared.plan, prepared.report);
    EXPECT_EQ(testing::rows(report).back(), c.last) << c.name;
    EXPECT_EQ(testing::codes(report.results.back()).at(0), c.code) << c.name;
    EXPECT_EQ(report.wrote, c.wrote) << c.name;
    // Compares the stored issue itself, not the report. In the case that fails after the update,
    // the report says failed while the issue is in fact closed.
    EXPECT_EQ(platform.issue(1)->state, c.state) << c.name;
  }
  // The read-back message names the state read.
  test::FakeIssuePlatform platform;
  issueIn(platform, "done");
  auto prepared = IT::prepareClose(platform, 1, "AB12", "agent::AB12", "");
  platform.clearCalls();
  platform.before(Op::read, 2, [](auto& q) { q.changeIssue(1, [](test::MemoryIssue& i) { i.state = "opened"; }); });
  EXPECT_EQ(IT::executeClose(platform, *prepared.plan, prepared.report).results.back().findings.at(0).message,
            "다시 읽으니 #1가 opened다");
}

TEST(IssueNote, AddsAndReadsBack) {
  test::FakeIssuePlatform platform;
  issueIn(platform, "ready");
  // A note of white space is refused before anything is read, so the call log stays empty.
  const IssueReport blank = IT::addNote(platform, 1, " \n ");
  EXPECT_EQ(testing::rows(blank), (std::vector<Row>{{"platform-note", Status::blocked}}));
  EXPECT_FALSE(blank.wrote);
  EXPECT_TRUE(platform.calls().empty());

  const IssueReport added = IT::addNote(platform, 1, "Progress: half done.");
  // Adding a note takes no session and judges neither ownership nor state; it only reads the issue
  // first and verifies the comment afterwards.
  EXPECT_EQ(testing::rows(added), (std::vector<Row>{{"platform-read", Status::passed}, {"platform-note", Status::passed}}));
  EXPECT_EQ(added.mode, "note");
  EXPECT_TRUE(added.wrote);
  const std::int64_t id = platform.issue(1)->notes.back().id;
  EXPECT_EQ(added.results.back().findings.at(0).message, "댓글 " + std::to_string(id) + "를 남기고 다시 읽어 확인했다");

  // A read-back that differs only by white space at the ends still counts.
  platform.before(Op::notes, platform.count(Op::notes) + 1,
                  [](auto& q) { q.alterNote(q.issue(1)->notes.back().id, "\n Again. \t"); });
  // The hook turns the stored text into "\n Again. \t", which matches "Again." once both ends are
  // trimmed. The log is not cleared in this test, so the hook is placed at the current count plus
  // one to hit the next call.
  EXPECT_EQ(IT::addNote(platform, 1, "Again.").status, Status::passed);

  // Issue 9 does not exist, so the first read ends the operation and no comment is attempted.
  const IssueReport missing = IT::addNote(platform, 9, "to nowhere");
  EXPECT_EQ(testing::rows(missing), (std::vector<Row>{{"platform-read", Status::blocked}}));
  EXPECT_EQ(testing::codes(missing.results[0]), std::vector<std::string>{"gitlab_issue_not_found"});
  EXPECT_FALSE(missing.wrote);

  platform.fail(Op::note, platform.count(Op::note) + 1, PlatformError::other("broken pipe"));
  const IssueReport failed = IT::addNote(platform, 1, "lost?");
  EXPECT_EQ(failed.results.back().findings.at(0).message, "댓글을 남기지 못했다. 남았는지 GitLab에서 확인한다: broken pipe");
  // The scripted failure came before the write, so nothing was stored. The caller cannot know that
  // from an error, so the report still counts it as a possible write and asks the user to check.
  EXPECT_TRUE(failed.wrote);
}

}  // namespace
}  // namespace quv::workflow
