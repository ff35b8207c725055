// The completion evidence read from a merge request over the fake issue platform, and the origin facts of
// an issue and its audit records.
#include "engine/workflow/lifecycle/issue_evidence.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/workflow/json/jsonv_decode.h"
#include "support/workflow/fake_issue_platform.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;
using Op = test::FakeIssuePlatform::Op;
namespace IT = IssueTransaction;

// Decodes fixture text for the tables. Malformed text is reported together with the text itself
// but does not end the test, because ASSERT cannot be used in a helper that returns a value; the
// caller then goes on with a default JV.
JV json(std::string_view text) {
  auto value = JSONV::decode(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : JV();
}

// Pairs a blank note with the decoded members, so a case can line up records without any comment
// on the platform. The text must be a JSON object, because the result of object() is dereferenced.
IssueAudit::Record record(std::string_view object) { return {gitlab::Note{}, *json(object).object()}; }

// Builds a description whose contract block holds the workflow state and nothing else. The state
// is inserted as it stands, so it must need no JSON escaping: bodyIn("review") puts
// {"workflow":{"state":"review"}} between the two markers.
std::string bodyIn(std::string_view state) {
  return "## Goal\n\n<!-- agent-workflow-contract:v1:start\n{\"workflow\":{\"state\":\"" + std::string(state) +
         "\"}}\nagent-workflow-contract:v1:end -->\n";
}

// The number must stay 7, since the descriptions say "Closes #7" and the expected messages name
// #7. The state "opened" is what makes platform_closed false in the table below. Tests that need
// another state or description change a copy.
const gitlab::Issue kIssue(7, "Login", bodyIn("review"), "opened", {"agent::AB12"});

// Returns a callback that fills in a merge request when the fake adds it. The values are captured
// by copy because the callback is stored in a table and runs after these parameters are gone. A
// commit can be absent (nullopt) or present but empty, and the cases use both.
std::function<void(test::MemoryMergeRequest&)> mr(std::string state, std::string description,
                                                  std::optional<std::string> merge,
                                                  std::optional<std::string> squash = std::nullopt) {
  return [=](test::MemoryMergeRequest& m) {
    m.state = state;
    m.description = description;
    m.mergeCommitSHA = merge;
    m.squashCommitSHA = squash;
  };
}

// Forty hex digits with no repeat in the first twelve, so a cut is easy to see: findings show
// 0123456789ab, while the basis carries the whole value.
constexpr char kSHA[] = "0123456789abcdef0123456789abcdef01234567";

TEST(CompletionFacts, EvidenceTable) {
  struct Case {
    std::string name;
    std::function<void(test::MemoryMergeRequest&)> change;
    std::string approval;
    // A replay needs both the completion-reconciliation transaction and the same basis in one
    // record. The matching record sits between a block and a resume in one case, so looking at the
    // newest record alone would miss it. In the last case two records match in one half each, and
    // the flag stays false.
    std::vector<IssueAudit::Record> records;
    Status status;
    std::vector<std::pair<std::string, std::string>> findings;  // code, message
    std::string facts;
  };
  // The basis joins a fixed prefix, the merge request as !1 and the full commit after the @. With
  // no usable commit, nothing follows the @.
  const std::string basis = std::string("gitlab:issues:completion-reconciliation:!1@") + kSHA;
  // In the squash case the merge commit is an empty string, so fedcba9876543210 is used instead,
  // whole in the basis and as fedcba987654 in the finding. Its approval is blank, which counts as
  // none, and human_completion_disposition is left out rather than set to a negative value. The
  // case with no commit expects two findings, so the first problem does not end the check of the
  // description.
  const std::vector<Case> cases = {
      {"merged, closing, approved", mr("merged", "Implements login.\n\nCloses #7", kSHA), "yes", {}, Status::passed,
       {{"completion_evidence", "!1 병합(0123456789ab), #7를 닫는다"}},
       R"({"new_disposition":"completed","basis":")" + basis +
           R"(","platform_merged":true,"implementation_complete":true,"platform_closed":false,)"
           R"("human_completion_disposition":"approved","completion_evidence_conflicting":false,)"
           R"("completion_evidence_replayed":false})"},
      {"still open", mr("opened", "Closes #7", std::nullopt), "yes", {}, Status::failed,
       {{"evidence_mr_not_merged", "!1는 병합되지 않았다(opened)"}},
       R"({"new_disposition":"completed","basis":"gitlab:issues:completion-reconciliation:!1@",)"
       R"("platform_merged":false,"implementation_complete":false,"platform_closed":false,)"
       R"("human_completion_disposition":"approved","completion_evidence_conflicting":false,)"
       R"("completion_evidence_replayed":false})"},
      {"squash commit only, approval of spaces", mr("merged", "fixes #7", "", "fedcba9876543210"), " \t\n ", {},
       Status::passed, {{"completion_evidence", "!1 병합(fedcba987654), #7를 닫는다"}},
       R"({"new_disposition":"completed","basis":"gitlab:issues:completion-reconciliation:!1@fedcba9876543210",)"
       R"("platform_merged":true,"implementation_complete":true,"platform_closed":false,)"
       R"("completion_evidence_conflicting":false,"completion_evidence_replayed":false})"},
      {"no commit and no closing reference", mr("merged", "Relates to #7", std::nullopt), "", {}, Status::failed,
       {{"evidence_mr_without_merge_commit", "!1에 병합 commit이 없다"},
        {"evidence_mr_not_closing_issue",
         "!1 설명이 #7를 닫지 않는다(Closes #7 같은 말이 없다) — 이 Issue의 구현 근거가 아니다"}},
       R"({"new_disposition":"completed","basis":"gitlab:issues:completion-reconciliation:!1@",)"
       R"("platform_merged":true,"implementation_complete":false,"platform_closed":false,)"
       R"("completion_evidence_conflicting":false,"completion_evidence_replayed":false})"},
      {"an older completion of the same basis",
       mr("merged", "Closes #7", kSHA),
       "",
       {record(R"({"transaction":"block"})"),
        record(R"({"transaction":"completion-reconciliation","basis":")" + basis + R"("})"),
        record(R"({"transaction":"resume"})")},
       Status::passed,
       {{"completion_evidence", "!1 병합(0123456789ab), #7를 닫는다"}},
       R"({"new_disposition":"completed","basis":")" + basis +
           R"(","platform_merged":true,"implementation_complete":true,"platform_closed":false,)"
           R"("completion_evidence_conflicting":false,"completion_evidence_replayed":true})"},
      {"a completion of another basis",
       mr("merged", "Closes #7", kSHA),
       "",
       {record(R"({"transaction":"completion-reconciliation","basis":"gitlab:issues:completion-reconciliation:!1@x"})"),
        record(R"({"transaction":"state-transition","basis":")" + basis + R"("})")},
       Status::passed,
       {{"completion_evidence", "!1 병합(0123456789ab), #7를 닫는다"}},
       R"({"new_disposition":"completed","basis":")" + basis +
           R"(","platform_merged":true,"implementation_complete":true,"platform_closed":false,)"
           R"("completion_evidence_conflicting":false,"completion_evidence_replayed":false})"},
  };
  for (const Case& c : cases) {
    // A new platform for each case restarts the numbering at !1, which the expected texts contain,
    // and leaves one call in the log.
    test::FakeIssuePlatform platform;
    const std::int64_t number = platform.addMergeRequest(c.change);
    ASSERT_EQ(number, 1);
    const auto got = IT::completionFacts(platform, kIssue, IssueCompletion{number, c.approval}, c.records);
    // readOK tells whether the merge request could be read, not whether the evidence holds, so it
    // is true for the failed cases as well.
    EXPECT_TRUE(got.readOK) << c.name;
    EXPECT_EQ(got.result.validator, "completion-evidence");
    EXPECT_EQ(got.result.status, c.status) << c.name;
    std::vector<std::pair<std::string, std::string>> findings;
    for (const auto& f : got.result.findings) {
      EXPECT_FALSE(f.path);
      findings.emplace_back(f.code, f.message);
    }
    EXPECT_EQ(findings, c.findings) << c.name;
    EXPECT_EQ(JV(got.facts), json(c.facts)) << c.name;  // JV equality keeps member order
    // One read is enough for every case: the issue and its records come in as arguments and are
    // not fetched again.
    EXPECT_EQ(platform.calls(), (std::vector<test::FakeIssuePlatform::Call>{{Op::mergeRequest, "1"}})) << c.name;
  }
}

TEST(CompletionFacts, ClosedIssueAndFailedReads) {
  test::FakeIssuePlatform platform;
  platform.addMergeRequest(mr("merged", "Closes #7", kSHA));
  gitlab::Issue closed = kIssue;
  closed.state = "closed";
  const auto facts = IT::completionFacts(platform, closed, IssueCompletion{1, ""}, {});
  // Indexing gives a pointer that is null for a missing member. The fallback JV() turns that into
  // a failed comparison instead of a null dereference.
  EXPECT_EQ(facts.facts["platform_closed"] != nullptr ? *facts.facts["platform_closed"] : JV(), JV(true));

  // A merge request GitLab does not have: the client's own failure code.
  const auto missing = IT::completionFacts(platform, kIssue, IssueCompletion{5, ""}, {});
  // A failed read is blocked, not failed, and gives no facts at all, so it cannot be taken for
  // evidence that was read and found lacking.
  EXPECT_FALSE(missing.readOK);
  EXPECT_TRUE(missing.facts.empty());
  EXPECT_EQ(missing.result.status, Status::blocked);
  ASSERT_EQ(missing.result.findings.size(), 1u);
  EXPECT_EQ(missing.result.findings[0].code, "gitlab_issue_not_found");

  // Calls are counted from the creation of the platform. The closed issue used the first read and
  // the missing !5 the second, so the failure is set on the third.
  platform.fail(Op::mergeRequest, 3, PlatformError::other("socket closed\nby peer"));
  const auto other = IT::completionFacts(platform, kIssue, IssueCompletion{1, ""}, {});
  EXPECT_FALSE(other.readOK);
  // An error without a GitLab code of its own is reported as glab_failed, and the line break in
  // its text becomes a space to keep the message on one line.
  EXPECT_EQ(other.result, (WorkflowCheckResult{"completion-evidence",
                                               Status::blocked,
                                               {{"glab_failed", std::nullopt, "socket closed by peer"}}}));
  EXPECT_EQ(platform.count(Op::mergeRequest), 3u);
}

TEST(OriginFacts, Table) {
  struct Case {
    std::string name;
    std::string live;
    std::vector<IssueAudit::Record> records;
    IssueOrigin origin;
    std::string facts;
  };
  // The padding is deliberate: the refs are expected trimmed, as dec-1 and inv-2. The approval
  // text is not copied into the facts; any text that is not blank, like this one, becomes
  // "approved", and the case with only spaces drops the member.
  const IssueOrigin plain{"approved by lead", "  dec-1 ", "\tinv-2\n"};
  const std::string refs =
      R"("origin_reconciliation_decision_context_ref":"dec-1",)"
      R"("origin_reconciliation_implementation_context_ref":"agent::AB12 session AB12",)"
      R"("origin_reconciliation_investigation_evidence_ref":"inv-2",)";
  // Records run from oldest to newest, so the last one decides. A newest block adds
  // blocked_prior_state, null when the record lacks it and otherwise copied as it is, even the
  // array ["odd"]. A newest origin-reconciliation sets the replayed flag instead. With no record,
  // a blocked issue gets earliest_observed_state and an issue in review gets neither member.
  const std::vector<Case> cases = {
      {"newest record a block without its prior state", "blocked",
       {record(R"({"transaction":"origin-reconciliation"})"), record(R"({"transaction":"block"})")}, plain,
       R"({"target_state":"blocked","blocked_prior_state":null,"human_recovery_disposition":"approved",)" + refs +
           R"("origin_reconciliation_replayed":false})"},
      {"newest record a block with its prior state", "blocked",
       {record(R"({"transaction":"block","blocked_prior_state":["odd"]})")}, plain,
       R"({"target_state":"blocked","blocked_prior_state":["odd"],"human_recovery_disposition":"approved",)" + refs +
           R"("origin_reconciliation_replayed":false})"},
      {"blocked without any record", "blocked", {}, IssueOrigin{"   ", " dec-1", "inv-2"},
       R"({"target_state":"blocked","earliest_observed_state":"blocked",)" + refs +
           R"("origin_reconciliation_replayed":false})"},
      {"no record and not blocked", "review", {}, plain,
       R"({"target_state":"review","human_recovery_disposition":"approved",)" + refs +
           R"("origin_reconciliation_replayed":false})"},
      {"newest record an origin reconciliation", "blocked",
       {record(R"({"transaction":"block"})"), record(R"({"transaction":"origin-reconciliation"})")}, plain,
       R"({"target_state":"blocked","human_recovery_disposition":"approved",)" + refs +
           R"("origin_reconciliation_replayed":true})"},
  };
  for (const Case& c : cases) {
    gitlab::Issue issue = kIssue;
    issue.description = bodyIn(c.live);
    const JObject got = IT::originFacts(issue, c.live, c.origin, c.records, "agent::AB12 session AB12");
    EXPECT_EQ(JV(got), json(c.facts)) << c.name;
  }
  // The earliest state comes from the issue's own description, not from the state given.
  gitlab::Issue noBody = kIssue;
  // The state argument still says "blocked" and there are no records, as in the case that yields
  // earliest_observed_state; only the description is gone.
  noBody.description.reset();
  EXPECT_FALSE(IT::originFacts(noBody, "blocked", plain, {}, "x").has("earliest_observed_state"));
}

}  // namespace
}  // namespace quv::workflow
