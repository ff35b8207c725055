// The transaction model (finishing a report, an unchanged plan, the newest-record test) and the step
// results every guarded transaction reports with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/sha256.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/lifecycle/issue_transaction_model.h"
#include "engine/workflow/lifecycle/issue_transaction_steps.h"
#include "engine/workflow/lifecycle/lifecycle_messages.h"
#include "support/command_output.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;
namespace IT = IssueTransaction;

WorkflowCheckResult step(Status status) { return {"step", status, {}}; }

TEST(IssueReportFinish, Table) {
  struct Case {
    std::vector<Status> results;
    Status want;
  };
  for (const Case& c : std::vector<Case>{
           {{}, Status::notRun},
           {{Status::passed}, Status::passed},
           {{Status::passed, Status::notRun, Status::failed}, Status::failed},
           {{Status::failed, Status::notRun}, Status::failed},
           {{Status::notRun, Status::passed}, Status::notRun},
           {{Status::failed, Status::blocked}, Status::blocked},
           {{Status::blocked, Status::failed, Status::passed}, Status::blocked},
       }) {
    IssueReport report{"edit", 7, Status::passed, true, {}};
    for (Status s : c.results) report.results.push_back(step(s));
    EXPECT_EQ(report.finish().status, c.want) << c.results.size();
    EXPECT_EQ(report.finish().status, c.want);  // finishing again changes nothing
    EXPECT_EQ(report.mode, "edit");
    EXPECT_EQ(report.issue, 7);
    EXPECT_TRUE(report.wrote);
    EXPECT_EQ(report.results.size(), c.results.size());
  }
  IssueReport blocked{"create", 0, Status::notRun, false, {step(Status::blocked)}};
  blocked.finish();
  blocked.results.push_back(step(Status::passed));
  EXPECT_EQ(blocked.finish().status, Status::blocked);
}

TEST(IssuePlanUnchanged, Table) {
  struct Case {
    std::string name;
    std::string mode;
    bool titleChanged;
    bool bodyChanged;
    std::vector<std::string> labels;
    bool want;
  };
  for (const Case& c : std::vector<Case>{
           {"nothing to write", "edit", false, false, {"agent::AB12", "validation:passed"}, true},
           {"the label still to write", "edit", false, false, {"agent::AB12"}, false},
           {"the label in another case", "edit", false, false, {"Validation:passed"}, false},
           {"the label with a trailing space", "edit", false, false, {"validation:passed "}, false},
           {"a new title", "edit", true, false, {"validation:passed"}, false},
           {"a new body", "edit", false, true, {"validation:passed"}, false},
           {"a create", "create", false, false, {"validation:passed"}, false},
       }) {
    IssuePlan plan;
    plan.mode = c.mode;
    plan.titleChanged = c.titleChanged;
    plan.bodyChanged = c.bodyChanged;
    plan.labelsBefore = c.labels;
    EXPECT_EQ(plan.unchanged(), c.want) << c.name;
  }
}

TEST(IssueTransactionInput, DefaultsAskForANewIssue) {
  const IssueTransactionInput input{IssuePublishInput{}};
  EXPECT_EQ(input.iid, 0);
  EXPECT_EQ(input.actor, "");
  EXPECT_FALSE(input.completion);
  EXPECT_FALSE(input.origin);
}

TEST(IssueTransactionNames, FixedTexts) {
  EXPECT_EQ(IT::lifecycleCheck, "issue-lifecycle");
  EXPECT_EQ(IT::revisionCheck, "issue-revision");
  EXPECT_EQ(IT::finalReadback, "readback-label");
  EXPECT_EQ(IT::validationLabel, "validation:passed");
  EXPECT_EQ(IT::codeWriteUnknown, "write_outcome_unknown");
}

TEST(IssueTransactionRecordIs, NthRecord) {
  auto record = [](std::string_view json) {
    return IssueAudit::Record{gitlab::Note{}, *JSONV::decode(json)->object()};
  };
  const std::vector<IssueAudit::Record> records = {record(R"({"transaction":"block"})"), record("{}"),
                                                   record(R"({"transaction":3})"), record(R"({"transaction":null})"),
                                                   record(R"({"transaction":"Block"})")};
  EXPECT_TRUE(IT::recordIs(records, 1, "block"));
  EXPECT_FALSE(IT::recordIs(records, 0, "block"));
  EXPECT_FALSE(IT::recordIs(records, -1, "block"));
  EXPECT_FALSE(IT::recordIs(records, 2, "block"));
  EXPECT_FALSE(IT::recordIs(records, 3, "3"));
  EXPECT_FALSE(IT::recordIs(records, 4, "None"));
  EXPECT_FALSE(IT::recordIs(records, 5, "block"));
  EXPECT_FALSE(IT::recordIs(records, 6, "block"));
  EXPECT_FALSE(IT::recordIs({}, 1, "block"));
}

TEST(IssueTransactionPlatformResult, GitLabFailuresKeepCodeAndSummary) {
  const std::vector<std::string> words = {"glab_not_found",        "glab_not_logged_in", "glab_forbidden",
                                          "gitlab_issue_not_found", "glab_failed",        "gitlab_unreachable",
                                          "glab_unexpected_output"};
  for (std::size_t i = 0; i < gitlab::allCodes.size(); ++i) {
    // The summary is already masked by the GitLab layer; it comes through as it is, even empty.
    for (std::string summary : {std::string("glab: 404 at https://gitlab.example.com"), std::string()}) {
      const PlatformError error(gitlab::Failure{gitlab::allCodes[i], summary, 404});
      EXPECT_EQ(IT::platformResult("platform-read", error),
                (WorkflowCheckResult{"platform-read", Status::blocked, {{words[i], std::nullopt, summary}}}));
      EXPECT_EQ(IT::errText(error), summary.empty() ? words[i] : words[i] + ": " + summary);
    }
  }
}

TEST(IssueTransactionPlatformResult, OtherErrorsGiveOneMaskedLine) {
  std::string hangul;
  for (int i = 0; i < 200; ++i) hangul += "한";
  std::string hangul160;
  for (int i = 0; i < 160; ++i) hangul160 += "한";
  struct Case {
    std::string text;
    std::string message;
  };
  for (const Case& c : std::vector<Case>{
           {" \n\t \r\n ", "출력 없음"},
           {"", "출력 없음"},
           {std::string(200, 'a'), std::string(160, 'a') + "…"},
           {hangul, hangul160 + "…"},
           {"  token  glpat-abcdefghijklmnopqrst\nfrom https://gitlab.example.com/g/p.git ",
            "token <가림> from <주소>"},
           {"connect to gitlab.example.com:443 refused", "connect to <주소> refused"},
       }) {
    const PlatformError error = PlatformError::other(c.text);
    EXPECT_EQ(IT::platformResult("completion-evidence", error),
              (WorkflowCheckResult{"completion-evidence", Status::blocked, {{"glab_failed", std::nullopt, c.message}}}))
        << c.text;
    EXPECT_EQ(IT::errText(error), c.message);
  }
}

TEST(IssueTransactionOwnership, FirstFailingRuleOnly) {
  struct Case {
    std::vector<std::string> labels;
    std::string owner;
    std::string session;
    WorkflowCheckResult want;
  };
  auto blocked = [](std::string code, std::string message) {
    return WorkflowCheckResult{"ownership", Status::blocked, {{std::move(code), std::nullopt, std::move(message)}}};
  };
  for (const Case& c : std::vector<Case>{
           {{"agent::AB12", "agent::CD34"}, "agent::AB12", "AB12",
            blocked("exactly_one_agent_owner_required", "Issue의 agent:: 라벨이 2개다(정확히 하나여야 한다)")},
           {{"bug"}, "agent::AB12", "AB12",
            blocked("exactly_one_agent_owner_required", "Issue의 agent:: 라벨이 0개다(정확히 하나여야 한다)")},
           {{"agent::AB12"}, "agent::CD34", "CD34",
            blocked("candidate_owner_label_mismatch", "Issue의 owner 라벨 agent::AB12가 계약 owner agent::CD34와 다르다")},
           {{"agent::AB12"}, "agent::AB12", "CD34",
            blocked("issue_owner_session_mismatch", "Issue의 owner agent::AB12가 이 세션 agent::CD34가 아니다")},
           {{"bug", "agent::AB12"}, "agent::AB12", "AB12", {"ownership", Status::passed, {}}},
       }) {
    EXPECT_EQ(IT::ownership(c.labels, c.owner, c.session), c.want) << c.labels.size() << c.owner << c.session;
  }
  EXPECT_EQ(IT::agentLabels({"agent::", "x", "agent::zz", "Agent::AB12"}), (std::vector<std::string>{"agent::", "agent::zz"}));
  EXPECT_EQ(IT::without({"a", "b", "a", "c"}, "a"), (std::vector<std::string>{"b", "c"}));
}

TEST(IssueTransactionLifecycleResult, VerdictsAsResults) {
  LifecycleOutcome failed;
  failed.status = LifecycleOutcome::Status::failed;
  failed.violations = {"stale_contract", "unknown_state:3"};
  EXPECT_EQ(IT::lifecycleResult("issue-lifecycle", failed),
            (WorkflowCheckResult{"issue-lifecycle",
                                 Status::failed,
                                 {{"stale_contract", std::nullopt, LifecycleMessages::message("stale_contract")},
                                  {"unknown_state:3", std::nullopt, LifecycleMessages::message("unknown_state:3")}}}));

  LifecycleOutcome blocked;
  blocked.status = LifecycleOutcome::Status::blocked;
  blocked.violations = {"missing_issue_contract_marker"};
  EXPECT_EQ(IT::lifecycleResult("issue-lifecycle", blocked).status, Status::blocked);

  LifecycleOutcome passed;
  passed.violations = {"ignored"};
  EXPECT_EQ(IT::lifecycleResult("issue-lifecycle", passed), (WorkflowCheckResult{"issue-lifecycle", Status::passed, {}}));
  passed.transaction = "block";
  passed.record = LifecycleRecord{};
  passed.record->priorState = "ready";
  passed.record->newState = "blocked";
  EXPECT_EQ(IT::lifecycleResult("issue-lifecycle", passed),
            (WorkflowCheckResult{"issue-lifecycle",
                                 Status::passed,
                                 {{"lifecycle_audit_record_planned", std::nullopt,
                                   "게시 뒤 block 감사 기록(ready → blocked, actor·시각·근거·contract revision)을 이 "
                                   "Issue 댓글로 남긴다"}}}));
  passed.record->priorState = nullptr;
  passed.record->newState = JV::number("3");
  EXPECT_EQ(IT::lifecycleResult("issue-lifecycle", passed).findings[0].message,
            "게시 뒤 block 감사 기록(None → 3, actor·시각·근거·contract revision)을 이 Issue 댓글로 남긴다");

  EXPECT_EQ(IT::revisionResult({}), (WorkflowCheckResult{"issue-revision", Status::passed, {}}));
  EXPECT_EQ(IT::revisionResult({"stale_contract"}),
            (WorkflowCheckResult{"issue-revision",
                                 Status::failed,
                                 {{"stale_contract", std::nullopt, LifecycleMessages::message("stale_contract")}}}));
}

TEST(IssueTransactionPlanned, AppendsThePlanOnlyResult) {
  IssueReport report{"edit", 7, Status::notRun, false, {step(Status::passed), step(Status::passed)}};
  const IssueReport got = IT::planned(report);
  EXPECT_EQ(got.status, Status::passed);
  ASSERT_EQ(got.results.size(), 3u);
  EXPECT_EQ(got.results.back(),
            (WorkflowCheckResult{"plan",
                                 Status::passed,
                                 {{"plan_only", std::nullopt, "미리보기까지만 검사했고 아무것도 쓰지 않았다(--plan)"}}}));
  EXPECT_FALSE(got.wrote);
  report.results.push_back(step(Status::failed));
  EXPECT_EQ(IT::planned(report).status, Status::failed);
}

TEST(IssueTransactionBodyDigest, LineEndsAndSha256sum) {
  EXPECT_EQ(IT::bodyDigest("a\r\nb\rc\n\n"), IT::bodyDigest("a\nb\nc"));
  EXPECT_EQ(IT::bodyDigest("a\r\n\r\n"), IT::bodyDigest("a"));
  EXPECT_EQ(IT::bodyDigest("a\r\r\nb"), IT::bodyDigest("a\n\nb"));
  EXPECT_NE(IT::bodyDigest("a\n\nb"), IT::bodyDigest("a\nb"));
  EXPECT_NE(IT::bodyDigest("\na"), IT::bodyDigest("a"));  // only the end is trimmed
  const std::string empty = "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  EXPECT_EQ(IT::bodyDigest(""), empty);
  EXPECT_EQ(IT::bodyDigest("\r\n\n\r"), empty);

  // The same digest as sha256sum of the normalised bytes.
  const std::string sum = test::commandOutput("printf 'a\\nb\\nc \\355\\225\\234' | sha256sum");
  ASSERT_GE(sum.size(), 64u);
  EXPECT_EQ(IT::bodyDigest("a\r\nb\rc \xed\x95\x9c\r\n"), "sha256:" + sum.substr(0, 64));
}

TEST(IssueTransactionTexts, LiveStateAndNotANumber) {
  auto body = [](std::string_view contract) {
    return "text\n<!-- agent-workflow-contract:v1:start\n" + std::string(contract) + "\nagent-workflow-contract:v1:end -->";
  };
  EXPECT_EQ(IT::liveState(body(R"({"workflow":{"state":"review"}})")), "review");
  EXPECT_EQ(IT::liveState("no contract"), "");
  EXPECT_EQ(IT::liveState(body(R"({"workflow":{"state":3}})")), "");
  EXPECT_EQ(IT::liveState(body(R"({"workflow":"review"})")), "");
  EXPECT_EQ(IT::liveState(body(R"({"state":"review"})")), "");

  EXPECT_EQ(IT::notANumberText("", std::nullopt), "계약 issue_id \"\"는 Issue 번호가 아니다");
  EXPECT_EQ(IT::notANumberText("GH-x\n", 12),
            "계약 issue_id \"GH-x\\n\"는 Issue 번호가 아니다 — 새 Issue는 #12가 된다: issue_id에 \"#12\"를 넣는다");
  EXPECT_EQ(IT::notANumberText("", 1),
            "계약 issue_id \"\"는 Issue 번호가 아니다 — 새 Issue는 #1가 된다: issue_id에 \"#1\"를 넣는다");
}

}  // namespace
}  // namespace quv::workflow
