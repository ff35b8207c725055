// The checking half of a guarded publish over the fake issue platform: what stops it at once, the create and
// edit paths with their result orders, plans and call logs, and the reconciliations.
#include "engine/workflow/lifecycle/issue_publish_transaction.h"

#include <gtest/gtest.h>

#include "engine/workflow/lifecycle/issue_transaction_steps.h"
#include "publish_rig.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;
using Op = test::FakeIssuePlatform::Op;
using testing::Row;
namespace IT = IssueTransaction;

const std::vector<Row> kValidation = {
    {"issue-schema", Status::passed}, {"issue-contract", Status::passed}, {"issue-authoring", Status::passed}};

std::vector<Row> after(std::vector<Row> more) {
  std::vector<Row> out = kValidation;
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

TEST(IssuePrepare, TheValidationPassesForTheRigBody) {
  test::FakeIssuePlatform platform;
  const auto got = IT::prepare(platform, testing::rigInput(testing::rigBody(testing::rigContract("#1", "draft")), 0));
  for (const auto& r : got.report.results) {
    EXPECT_EQ(r.status, Status::passed) << r.validator << ": " << (r.findings.empty() ? "" : r.findings[0].message);
  }
  ASSERT_TRUE(got.plan);
}

TEST(IssuePrepare, StopsAtOnce) {
  const std::string draft = testing::rigBody(testing::rigContract("#1", "draft"));
  struct Case {
    std::string name;
    IssueTransactionInput input;
    Row last;
    std::string code;
  };
  auto with = [&](std::int64_t iid, std::string session, bool completion, bool origin) {
    IssueTransactionInput in = testing::rigInput(draft, iid, std::move(session));
    if (completion) in.completion = IssueCompletion{3, "ok"};
    if (origin) in.origin = IssueOrigin{"ok", "dec", "inv"};
    return in;
  };
  std::vector<Case> cases;
  for (std::string session : {"abcd", "ABC", "ABCDE", "AB-1", ""}) {
    cases.push_back({"session " + session, with(0, session, false, false), {"session-agent", Status::blocked},
                     "session_agent_missing"});
  }
  cases.push_back({"origin on create", with(0, "AB12", false, true), {"issue-lifecycle", Status::blocked},
                   "origin_requires_edit"});
  cases.push_back({"origin with completion", with(4, "AB12", true, true), {"issue-lifecycle", Status::blocked},
                   "origin_requires_edit"});
  cases.push_back({"completion on create", with(0, "AB12", true, false), {"completion-evidence", Status::blocked},
                   "completion_requires_edit"});
  IssueTransactionInput trailing = testing::rigInput(
      testing::rigBody(testing::rigContract("#1", "draft", {{"title", "\"[Task] api: retry the upload \""}})), 0);
  cases.push_back({"a title GitLab would strip", trailing, {"issue-title", Status::failed}, "title_not_storable"});
  IssueTransactionInput longTitle = testing::rigInput(
      testing::rigBody(testing::rigContract("#1", "draft", {{"title", "\"[Task] api: " + std::string(244, 'x') + "\""}})),
      0);
  cases.push_back({"a title of 256 characters", longTitle, {"issue-title", Status::failed}, "title_not_storable"});
  IssueTransactionInput mismatch = testing::rigInput(testing::rigBody(testing::rigContract("#13", "ready")), 12);
  cases.push_back({"edit of another number", mismatch, {"issue-number", Status::blocked}, "issue_id_mismatch"});

  for (const Case& c : cases) {
    test::FakeIssuePlatform platform;
    const auto got = IT::prepare(platform, c.input);
    EXPECT_FALSE(got.plan) << c.name;
    ASSERT_FALSE(got.report.results.empty()) << c.name;
    EXPECT_EQ(testing::rows(got.report).back(), c.last) << c.name;
    EXPECT_EQ(testing::codes(got.report.results.back()), std::vector<std::string>{c.code}) << c.name;
    EXPECT_EQ(got.report.status, c.last.second) << c.name;
    EXPECT_TRUE(platform.calls().empty()) << c.name;  // nothing is read
    EXPECT_FALSE(got.report.wrote);
  }
  // A1B2 is an agent ID: the run goes past the session step.
  test::FakeIssuePlatform other;
  const auto a1b2 = IT::prepare(other, testing::rigInput(draft, 0, "A1B2"));
  EXPECT_NE(a1b2.report.results.at(0).validator, "session-agent");

  // A title of 255 characters passes the title step.
  test::FakeIssuePlatform platform;
  const auto fits = IT::prepare(platform, testing::rigInput(testing::rigBody(testing::rigContract(
                                                                "#1", "draft", {{"title", "\"[Task] api: " + std::string(243, 'x') + "\""}})),
                                                            0));
  EXPECT_TRUE(fits.plan);
  EXPECT_EQ(fits.plan->title.size(), 255u);
}

TEST(IssuePrepare, ABodyThatFailsValidationReadsNothing) {
  test::FakeIssuePlatform platform;
  JV broken = testing::changed(testing::rigContract("#1", "draft"), {"classification/type", "\"nope\""});
  const auto got = IT::prepare(platform, testing::rigInput(testing::rigBody(broken), 0));
  EXPECT_FALSE(got.plan);
  EXPECT_EQ(got.report.results.size(), 3u);
  EXPECT_NE(got.report.status, Status::passed);
  EXPECT_TRUE(platform.calls().empty());
}

TEST(IssuePrepare, CreatePath) {
  test::FakeIssuePlatform platform;
  const std::string body = testing::rigBody(testing::rigContract("#1", "draft"));
  const auto got = IT::prepare(platform, testing::rigInput(body, 0));
  ASSERT_TRUE(got.plan);
  EXPECT_EQ(testing::rows(got.report), after({{"platform-read", Status::passed},
                                              {"issue-number", Status::passed},
                                              {"issue-lifecycle", Status::passed},
                                              {"issue-revision", Status::passed}}));
  EXPECT_EQ(got.report.status, Status::passed);
  EXPECT_EQ(got.report.issue, 1);
  const IssuePlan& plan = *got.plan;
  EXPECT_EQ(plan.mode, "create");
  EXPECT_EQ(plan.iid, 1);
  EXPECT_EQ(plan.title, "[Task] api: retry the upload");
  EXPECT_EQ(plan.body, body);
  EXPECT_EQ(plan.owner, "agent::AB12");
  EXPECT_TRUE(plan.digest.starts_with("sha256:"));
  EXPECT_EQ(plan.digest.size(), 71u);
  EXPECT_EQ(plan.labelsAfter, (std::vector<std::string>{"agent::AB12", "validation:passed"}));
  EXPECT_FALSE(plan.current);
  EXPECT_FALSE(plan.audit);
  EXPECT_EQ(plan.session, "AB12");
  EXPECT_EQ(platform.calls(), (std::vector<test::FakeIssuePlatform::Call>{{Op::latestIID, ""}}));

  // Another number than the next one; a state other than draft.
  const auto second = IT::prepare(platform, testing::rigInput(testing::rigBody(testing::rigContract("#2", "draft")), 0));
  EXPECT_EQ(second.report.results.back().findings.at(0).message, "새 Issue는 #1가 되는데 계약 issue_id는 #2다");
  const auto triage = IT::prepare(platform, testing::rigInput(testing::rigBody(testing::rigContract("#1", "triage")), 0));
  EXPECT_FALSE(triage.plan);
  EXPECT_EQ(testing::rows(triage.report)[kValidation.size() + 2], (Row{"issue-lifecycle", Status::failed}));
  EXPECT_EQ(testing::codes(triage.report.results[kValidation.size() + 2]),
            std::vector<std::string>{"create_requires_initial_draft_state"});
}

TEST(IssuePrepare, IssueIDThatIsNoNumber) {
  test::FakeIssuePlatform platform;
  platform.addIssue("one", "x");
  for (std::string id : {"!3", "three"}) {
    const auto got = IT::prepare(platform, testing::rigInput(testing::rigBody(testing::rigContract(id, "draft")), 0));
    ASSERT_FALSE(got.plan);
    EXPECT_EQ(testing::rows(got.report), after({{"issue-number", Status::blocked}})) << id;
    EXPECT_EQ(got.report.results.back().findings.at(0).message, IT::notANumberText(id, 2)) << id;
  }
  platform.fail(Op::latestIID, 3, gitlab::Failure{gitlab::Code::unreachable, "down", 0});
  const auto unread = IT::prepare(platform, testing::rigInput(testing::rigBody(testing::rigContract("x", "draft")), 0));
  EXPECT_EQ(testing::rows(unread.report), after({{"issue-number", Status::blocked}}));
  EXPECT_EQ(unread.report.results.back().findings.at(0).message, IT::notANumberText("x", std::nullopt));
  // An edit does not read for the message.
  const auto edit = IT::prepare(platform, testing::rigInput(testing::rigBody(testing::rigContract("x", "ready")), 1));
  EXPECT_EQ(edit.report.results.back().findings.at(0).message, IT::notANumberText("x", std::nullopt));
  EXPECT_EQ(platform.count(Op::latestIID), 3u);
}

TEST(IssuePrepare, EditPath) {
  test::FakeIssuePlatform platform;
  const std::string live = testing::rigBody(testing::rigContract("#1", "draft"));
  platform.addIssue("[Task] api: retry the upload", live, {"x", "validation:passed", "agent::AB12"});
  const std::string body = testing::rigBody(testing::rigContract("#1", "triage"));
  const auto got = IT::prepare(platform, testing::rigInput(body, 1));
  ASSERT_TRUE(got.plan) << got.report.results.back().validator;
  EXPECT_EQ(testing::rows(got.report), after({{"issue-number", Status::passed},
                                              {"platform-read", Status::passed},
                                              {"ownership", Status::passed},
                                              {"freshness", Status::passed},
                                              {"issue-lifecycle", Status::passed},
                                              {"issue-revision", Status::passed}}));
  const IssuePlan& plan = *got.plan;
  EXPECT_EQ(plan.mode, "edit");
  EXPECT_EQ(plan.labelsBefore, (std::vector<std::string>{"x", "validation:passed", "agent::AB12"}));
  EXPECT_EQ(plan.labelsAfter, (std::vector<std::string>{"x", "agent::AB12", "validation:passed"}));
  EXPECT_FALSE(plan.titleChanged);
  EXPECT_TRUE(plan.bodyChanged);
  ASSERT_TRUE(plan.current);
  EXPECT_EQ(plan.token, gitlab::GitLabClient::token(*plan.current));
  EXPECT_FALSE(plan.audit);  // a state transition leaves no record
  EXPECT_EQ(platform.calls(), (std::vector<test::FakeIssuePlatform::Call>{{Op::read, "1"}}));  // no notes read

  // Two owner labels: ownership blocked, the run goes on to the end, no plan.
  platform.changeIssue(1, [](test::MemoryIssue& i) { i.labels = {"agent::AB12", "agent::CD34"}; });
  const auto two = IT::prepare(platform, testing::rigInput(body, 1));
  EXPECT_FALSE(two.plan);
  EXPECT_EQ(testing::rows(two.report), after({{"issue-number", Status::passed},
                                              {"platform-read", Status::passed},
                                              {"ownership", Status::blocked},
                                              {"freshness", Status::passed},
                                              {"issue-lifecycle", Status::failed},
                                              {"issue-revision", Status::passed}}));
  EXPECT_EQ(two.report.results[kValidation.size() + 2].findings.at(0).message,
            "Issue의 agent:: 라벨이 2개다(정확히 하나여야 한다)");

  // No description at all; a failed read stops.
  const std::int64_t bare = platform.addIssue("[Task] api: retry the upload", std::nullopt, {"agent::AB12"});
  const auto empty = IT::prepare(platform, testing::rigInput(testing::rigBody(testing::rigContract("#2", "triage")), bare));
  EXPECT_FALSE(empty.plan);
  EXPECT_EQ(testing::codes(empty.report.results[kValidation.size() + 4]),
            std::vector<std::string>{"missing_issue_contract_marker"});
  platform.fail(Op::read, platform.count(Op::read) + 1, gitlab::Failure{gitlab::Code::forbidden, "403", 403});
  const auto failed = IT::prepare(platform, testing::rigInput(body, 1));
  EXPECT_EQ(testing::rows(failed.report).back(), (Row{"platform-read", Status::blocked}));
  EXPECT_EQ(testing::codes(failed.report.results.back()), std::vector<std::string>{"glab_forbidden"});
}

}  // namespace
}  // namespace quv::workflow

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;
using Op = test::FakeIssuePlatform::Op;
using testing::Row;
namespace IT = IssueTransaction;

TEST(IssuePrepareReconciliation, CompletionRestsOnTheMergedMergeRequest) {
  test::FakeIssuePlatform platform;
  platform.addIssue("[Task] api: retry the upload", testing::rigBody(testing::rigContract("#1", "review")),
                    {"agent::AB12", "validation:passed"});
  const std::int64_t mr = platform.addMergeRequest([](test::MemoryMergeRequest& m) {
    m.state = "merged";
    m.description = "Retry uploads.\n\nCloses #1";
    m.mergeCommitSHA = "0123456789abcdef0123456789abcdef01234567";
  });
  IssueTransactionInput input = testing::rigInput(testing::rigBody(testing::rigContract("#1", "done")), 1);
  input.completion = IssueCompletion{mr, "lead approved the release"};
  platform.clearCalls();
  const auto got = IT::prepare(platform, input);
  ASSERT_TRUE(got.plan) << testing::rows(got.report).back().first << " "
                        << got.report.results.back().findings.at(0).code;
  EXPECT_EQ(testing::rows(got.report),
            (std::vector<Row>{{"issue-schema", Status::passed}, {"issue-contract", Status::passed},
                              {"issue-authoring", Status::passed}, {"issue-number", Status::passed},
                              {"platform-read", Status::passed}, {"ownership", Status::passed},
                              {"freshness", Status::passed}, {"lifecycle-audit-read", Status::passed},
                              {"completion-evidence", Status::passed}, {"issue-lifecycle", Status::passed},
                              {"issue-revision", Status::passed}}));
  EXPECT_EQ(got.report.results[7].findings.at(0).message, "이 Issue에는 감사 기록 댓글이 없다");
  std::vector<Op> ops;
  for (const auto& c : platform.calls()) ops.push_back(c.op);
  EXPECT_EQ(ops, (std::vector<Op>{Op::read, Op::currentUser, Op::notes, Op::mergeRequest}));
  ASSERT_TRUE(got.plan->audit);
  EXPECT_EQ(got.plan->audit->transaction, "completion-reconciliation");
  EXPECT_EQ(got.plan->approval, "lead approved the release");

  // Who the platform acts for cannot be told: the audit records cannot be read, the run stops.
  platform.fail(Op::currentUser, 2, gitlab::Failure{gitlab::Code::notLoggedIn, "401 Unauthorized", 401});
  const auto anonymous = IT::prepare(platform, input);
  EXPECT_FALSE(anonymous.plan);
  EXPECT_EQ(testing::rows(anonymous.report).back(), (Row{"lifecycle-audit-read", Status::blocked}));
  EXPECT_EQ(testing::codes(anonymous.report.results.back()), std::vector<std::string>{"glab_not_logged_in"});

  // The evidence read fails: the run stops there.
  platform.fail(Op::mergeRequest, 2, gitlab::Failure{gitlab::Code::notFound, "404 Not found", 404});
  const auto unread = IT::prepare(platform, input);
  EXPECT_FALSE(unread.plan);
  EXPECT_EQ(testing::rows(unread.report).back(), (Row{"completion-evidence", Status::blocked}));
  // Evidence that does not hold only withholds the plan: the lifecycle and revision results follow.
  platform.gitlab.changeMergeRequest(platform.project, mr, [](test::MemoryMergeRequest& m) { m.description = "Relates to #1"; });
  const auto weak = IT::prepare(platform, input);
  EXPECT_FALSE(weak.plan);
  EXPECT_EQ(testing::rows(weak.report)[8], (Row{"completion-evidence", Status::failed}));
  EXPECT_EQ(testing::rows(weak.report).back().first, "issue-revision");
}

TEST(IssuePrepareReconciliation, OriginOfAnIssueBlockedWithoutRecord) {
  test::FakeIssuePlatform platform;
  const std::string blocked = testing::rigBody(testing::rigContract("#1", "blocked"));
  platform.addIssue("[Task] api: retry the upload", blocked, {"agent::AB12"});
  IssueTransactionInput input = testing::rigInput(testing::rigBody(testing::rigContract("#1", "ready")), 1);
  input.origin = IssueOrigin{"lead decided", " decision-7 ", "investigation-3"};
  const auto got = IT::prepare(platform, input);
  ASSERT_TRUE(got.plan) << testing::rows(got.report).back().first << " "
                        << got.report.results.back().findings.at(0).code;
  ASSERT_TRUE(got.plan->audit);
  EXPECT_EQ(got.plan->audit->transaction, "origin-reconciliation");
  EXPECT_EQ(got.plan->audit->newState, JV("ready"));
  EXPECT_EQ(got.plan->audit->earliestObservedState, JV("blocked"));
  EXPECT_EQ(got.plan->audit->originDecisionContextRef, "decision-7");
  EXPECT_EQ(got.plan->audit->originImplementationContextRef, "agent::AB12 session AB12");
  EXPECT_EQ(got.plan->approval, "lead decided");
  const IssueReport written = IT::execute(platform, *got.plan, got.report);
  EXPECT_EQ(written.status, Status::passed);
  EXPECT_EQ(IT::liveState(platform.issue(1)->description.value_or("")), "ready");

  // Once reconciled, the newest record is the reconciliation: a second one is a replay.
  platform.changeIssue(1, [&](test::MemoryIssue& i) { i.description = blocked; });
  const auto again = IT::prepare(platform, input);
  EXPECT_FALSE(again.plan);
}

}  // namespace
}  // namespace quv::workflow
