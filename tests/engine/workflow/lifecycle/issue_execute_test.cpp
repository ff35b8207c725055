// The writing half of a guarded publish over the fake issue platform: every place a run can stop, made with
// the fake's scripted failures and hooks, the read-back comparison, the audit comment, and the lifecycle of
// one issue from its creation through a block and a resume.
#include "engine/workflow/lifecycle/issue_publish_transaction.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/workflow/lifecycle/issue_audit.h"
#include "engine/workflow/lifecycle/issue_transaction_steps.h"
#include "publish_rig.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;
using Op = test::FakeIssuePlatform::Op;
using When = test::FakeIssuePlatform::When;
using testing::Row;
namespace IT = IssueTransaction;

// Must equal the title that the rig's contract and input produce, since the created issue is
// compared with it.
constexpr char kTitle[] = "[Task] api: retry the upload";

// Prepares and, when a plan came back, executes.
IssueReport publish(test::FakeIssuePlatform& platform, const IssueTransactionInput& input) {
  auto prepared = IT::prepare(platform, input);
  EXPECT_TRUE(prepared.plan) << (prepared.report.results.empty() ? "" : prepared.report.results.back().validator);
  // EXPECT above lets the function go on, so this return keeps a missing plan from being
  // dereferenced and hands back the report that says where prepare stopped.
  if (!prepared.plan) return prepared.report;
  return IT::execute(platform, *prepared.plan, prepared.report);
}

// Issue #1 created in draft and published to `state` (an edit), its content proven and labelled.
void seed(test::FakeIssuePlatform& platform, std::string_view state = "triage") {
  // Needs an empty project, because the contract already names #1 and a create must get that
  // number. The 0 asks for a create, the 1 further down for an edit of issue 1. A failed ASSERT
  // leaves only this helper, not the test that called it.
  ASSERT_EQ(publish(platform, testing::rigInput(testing::rigBody(testing::rigContract("#1", "draft")), 0)).status,
            Status::passed);
  if (state != "draft") {
    ASSERT_EQ(publish(platform, testing::rigInput(testing::rigBody(testing::rigContract("#1", state)), 1)).status,
              Status::passed);
  }
}

// One way for execute to end. The expected last row serves twice: its validator and status are
// compared with the last result, and its status also with that of the whole report.
struct StopCase {
  std::string name;
  bool create;                // a create of #1 into an empty project, else an edit of #1 from triage
  std::string to;             // the edit's new state
  // Sets failures and hooks by operation and ordinal. It runs after prepare and after the call log
  // is cleared, so read 1 means the first read made by execute. Null leaves the run undisturbed.
  std::function<void(test::FakeIssuePlatform&)> script;
  Row last;
  std::string code;  // of the last result's first finding, empty for none
  // True also when a write threw, since the request may have reached GitLab before the error. The
  // two create cases show it: the same result is expected whether or not the issue exists
  // afterwards.
  bool wrote;
  std::function<void(test::FakeIssuePlatform&)> after;  // checks of the tracker
};

// Assumes that issue 1 has a comment. The hooks call it just before the comments are read back,
// when the newest one is the audit comment that execute has written.
std::int64_t lastNote(test::FakeIssuePlatform& p) { return p.issue(1)->notes.back().id; }

TEST(IssueExecute, WhereTheRunStopped) {
  const gitlab::Failure down{gitlab::Code::unreachable, "GitLab에 닿지 못했다", 0};
  auto labels = [](test::FakeIssuePlatform& p) { return p.issue(1)->labels; };
  // The ordinals follow the order of an edit: read 1 checks freshness, update 1 writes the
  // content, read 2 compares it, update 2 adds the label and read 3 confirms it. An edit with an
  // audit record then writes a comment (note 1) and reads the comments back (notes 1). Adding or
  // moving a platform call in execute shifts these numbers. Broadly, a read that threw ends as
  // blocked, while a write that threw or a comparison that differs ends as failed.
  const std::vector<StopCase> cases = {
      {"create threw", true, "", [&](auto& p) { p.fail(Op::create, 1, down); }, {"platform-write", Status::failed},
       "write_outcome_unknown", true, [](auto& p) { EXPECT_FALSE(p.issue(1)); }},
      {"create threw after GitLab made it", true, "", [&](auto& p) { p.fail(Op::create, 1, down, When::after); },
       {"platform-write", Status::failed}, "write_outcome_unknown", true, [](auto& p) { EXPECT_TRUE(p.issue(1)); }},
      {"the new issue got another number", true, "", [](auto& p) { p.answerCreateAs(7); },
       {"platform-write", Status::failed}, "created_issue_number_mismatch", true,
       [&](auto& p) { EXPECT_EQ(labels(p), std::vector<std::string>{"agent::AB12"}); }},
      {"freshness re-read threw", false, "ready", [&](auto& p) { p.fail(Op::read, 1, down); },
       {"freshness-recheck", Status::blocked}, "gitlab_unreachable", false, nullptr},
      {"the issue changed since the preview", false, "ready",
       [](auto& p) {
         // The label arrives after the plan was made but before the first read, so the freshness
         // token no longer fits. The run must end before its first update.
         p.before(Op::read, 1, [](auto& q) { q.changeIssue(1, [](test::MemoryIssue& i) { i.labels.push_back("bug"); }); });
       },
       {"freshness-recheck", Status::failed}, "stale_freshness_token", false,
       [](auto& p) { EXPECT_EQ(p.count(Op::update), 0u); }},
      {"content update threw after the write", false, "ready",
       [&](auto& p) { p.fail(Op::update, 1, PlatformError::other("reset by peer"), When::after); },
       {"platform-write", Status::failed}, "write_outcome_unknown", true,
       [&](auto& p) { EXPECT_EQ(IT::liveState(p.issue(1)->description.value_or("")), "ready"); }},
      {"read-back threw", false, "ready", [&](auto& p) { p.fail(Op::read, 2, down); }, {"readback", Status::blocked},
       "gitlab_unreachable", true,
       [&](auto& p) { EXPECT_EQ(labels(p), std::vector<std::string>{"agent::AB12"}); }},
      {"read-back differs", false, "ready",
       [](auto& p) {
         // Changes the title between the content update and the read that checks it, so the write
         // itself succeeds and the comparison finds the difference.
         p.before(Op::read, 2, [](auto& q) { q.changeIssue(1, [](test::MemoryIssue& i) { i.title = "other"; }); });
       },
       {"readback", Status::failed}, "readback_title_mismatch", true, nullptr},
      {"label update threw", false, "ready", [&](auto& p) { p.fail(Op::update, 2, down); },
       {"validation-label", Status::failed}, "write_outcome_unknown", true, nullptr},
      {"final read-back threw", false, "ready", [&](auto& p) { p.fail(Op::read, 3, down); },
       {"readback-label", Status::blocked}, "gitlab_unreachable", true, nullptr},
      {"final read-back differs", false, "ready",
       [](auto& p) {
         // Takes the label away after it was written and before the last read. An update that
         // returned without error is therefore not accepted as proof that the label is there.
         p.before(Op::read, 3, [](auto& q) {
           q.changeIssue(1, [](test::MemoryIssue& i) { std::erase(i.labels, std::string("validation:passed")); });
         });
       },
       {"readback-label", Status::failed}, "readback_validation_label_missing", true, nullptr},
      {"no audit record planned", false, "ready", nullptr, {"readback-label", Status::passed}, "", true,
       [&](auto& p) {
         // Going from triage to ready plans no audit record, so the confirmed label is the last
         // step and there is no finding to name.
         EXPECT_EQ(labels(p), (std::vector<std::string>{"agent::AB12", "validation:passed"}));
       }},
      {"comment write threw", false, "blocked", [&](auto& p) { p.fail(Op::note, 1, down); },
       {"lifecycle-audit", Status::failed}, "write_outcome_unknown", true, nullptr},
      {"comments could not be read", false, "blocked", [&](auto& p) { p.fail(Op::notes, 1, down); },
       {"lifecycle-audit", Status::blocked}, "gitlab_unreachable", true, nullptr},
      {"comment not found again", false, "blocked",
       [](auto& p) { p.before(Op::notes, 1, [](auto& q) { q.hideNote(lastNote(q)); }); },
       {"lifecycle-audit", Status::failed}, "audit_record_readback_missing", true, nullptr},
      {"comment differs", false, "blocked",
       [](auto& p) {
         // The comment keeps its id but now holds an empty record between valid markers. That is a
         // mismatch, whereas the hidden comment in the case before is reported as missing.
         p.before(Op::notes, 1, [](auto& q) { q.alterNote(lastNote(q), "<!-- agent-workflow-lifecycle-audit:v1:start {} agent-workflow-lifecycle-audit:v1:end -->"); });
       },
       {"lifecycle-audit", Status::failed}, "audit_record_readback_mismatch", true, nullptr},
      {"audit comment confirmed", false, "blocked", nullptr, {"lifecycle-audit", Status::passed},
       "audit_record_written", true,
       [](auto& p) { EXPECT_EQ(IssueAudit::records(*p.notes(1)).size(), 1u); }},
  };
  for (const StopCase& c : cases) {
    test::FakeIssuePlatform platform;
    // An edit needs issue 1 in triage first; a create case must start from an empty project to be
    // given #1.
    if (!c.create) seed(platform);
    const std::string body = testing::rigBody(testing::rigContract("#1", c.create ? "draft" : c.to));
    auto prepared = IT::prepare(platform, testing::rigInput(body, c.create ? 0 : 1));
    ASSERT_TRUE(prepared.plan) << c.name;
    platform.clearCalls();  // the script counts the calls of execute
    if (c.script) c.script(platform);
    const IssueReport report = IT::execute(platform, *prepared.plan, prepared.report);
    ASSERT_FALSE(report.results.empty()) << c.name;
    EXPECT_EQ(testing::rows(report).back(), c.last) << c.name;
    const auto& findings = report.results.back().findings;
    // A passed result can have no findings, so the empty string stands for that and front() is not
    // called on an empty list.
    EXPECT_EQ(findings.empty() ? std::string() : findings.front().code, c.code) << c.name;
    EXPECT_EQ(report.wrote, c.wrote) << c.name;
    EXPECT_EQ(report.status, c.last.second) << c.name;
    if (c.after) c.after(platform);
  }
}

TEST(IssueExecute, WritesOnlyWhatChanged) {
  test::FakeIssuePlatform platform;
  seed(platform);
  const std::string triage = testing::rigBody(testing::rigContract("#1", "triage"));

  // Nothing to write: no platform call at all.
  auto same = IT::prepare(platform, testing::rigInput(triage, 1));
  // Being unchanged takes the validation label as well as equal content: the next part removes
  // just the label and the run writes again.
  ASSERT_TRUE(same.plan && same.plan->unchanged());
  platform.clearCalls();
  const IssueReport none = IT::execute(platform, *same.plan, same.report);
  EXPECT_EQ(testing::rows(none).back(), (Row{"platform-write", Status::passed}));
  EXPECT_EQ(none.results.back().findings.at(0).message, "제목·본문이 같고 validation:passed가 이미 있어 쓰지 않았다");
  EXPECT_EQ(none.status, Status::passed);
  EXPECT_FALSE(none.wrote);
  EXPECT_TRUE(platform.calls().empty());

  // The same content without the label: no content update, the label write sets wrote.
  platform.changeIssue(1, [](test::MemoryIssue& i) { i.labels = {"agent::AB12"}; });
  auto unlabelled = IT::prepare(platform, testing::rigInput(triage, 1));
  ASSERT_TRUE(unlabelled.plan);
  platform.clearCalls();
  const IssueReport labelled = IT::execute(platform, *unlabelled.plan, unlabelled.report);
  EXPECT_EQ(labelled.status, Status::passed);
  EXPECT_TRUE(labelled.wrote);
  // The single update is the label write, so the content was not sent again although the run did
  // write.
  EXPECT_EQ(platform.count(Op::update), 1u);
  // The entry is the third call: two calls that are not updates come first, so the content is
  // checked before the label is put on.
  EXPECT_EQ(platform.calls()[2], (test::FakeIssuePlatform::Call{Op::update, R"(1|{"add_labels":"validation:passed"})"}));

  // Only the title: the update sends the title and takes the label away, then the label comes back.
  auto retitled = IT::prepare(
      platform, testing::rigInput(testing::rigBody(testing::rigContract("#1", "triage",
                                                          {{"title", "\"[Task] api: retry uploads\""},
                                                           {"contract_metadata/semantic_revision", "\"r2\""},
                                                           {"contract_metadata/predecessor_revision", "\"r1\""}})),
                        1));
  // The overrides change the title together with the revision, r2 with r1 as its predecessor. If
  // prepare refuses this, the message names the validator that stopped it.
  ASSERT_TRUE(retitled.plan) << testing::rows(retitled.report).back().first;
  EXPECT_TRUE(retitled.plan->titleChanged);
  EXPECT_TRUE(retitled.plan->bodyChanged);  // the body holds the contract, whose title changed
  platform.clearCalls();
  EXPECT_EQ(IT::execute(platform, *retitled.plan, retitled.report).status, Status::passed);
  // Index 1 is the content update, because the freshness read comes before it.
  const std::string sent = platform.calls()[1].args;
  // The old label goes away in the same request that brings the new content. Should the run stop
  // before the read-back, the issue is left without validation:passed rather than with a label
  // earned by other content.
  EXPECT_NE(sent.find(R"("remove_labels":"validation:passed","title":"[Task] api: retry uploads"})"), std::string::npos)
      << sent;
}

TEST(IssueExecute, CreateOverTheFakeGlab) {
  test::FakeIssuePlatform platform;
  ASSERT_EQ(publish(platform, testing::rigInput(testing::rigBody(testing::rigContract("#1", "draft")), 0)).status,
            Status::passed);
  std::vector<std::string> log;
  // Bodies are logged for PUT requests only, so the label change is visible and the long
  // description in the POST stays out of the comparison.
  for (const auto& r : platform.glab.requests()) {
    log.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query) +
                  (r.method == "PUT" ? " " + r.body : ""));
  }
  // The first request looks up the newest issue to work out the next number. After the POST, the
  // issue is read before the label is added and once more after it. Unlike an edit, a create has
  // no earlier issue to check for freshness.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "GET projects/1/issues?per_page=1&order_by=created_at&sort=desc&state=all",
                     "POST projects/1/issues",
                     "GET projects/1/issues/1",
                     R"(PUT projects/1/issues/1 {"add_labels":"validation:passed"})",
                     "GET projects/1/issues/1",
                 }));
  const auto issue = platform.issue(1);
  EXPECT_EQ(issue->title, kTitle);
  EXPECT_EQ(issue->labels, (std::vector<std::string>{"agent::AB12", "validation:passed"}));

  // Five more issues: the next create plans #7, and GitLab gives #8 when a stray issue came in between.
  for (int i = 0; i < 5; ++i) platform.addIssue("other", "x");
  auto planned = IT::prepare(platform, testing::rigInput(testing::rigBody(testing::rigContract("#7", "draft")), 0));
  // Issue #1 and the five added ones make six, so a contract for #7 fits at this moment. The stray
  // issue below then takes #7, and the create ends up with #8.
  ASSERT_TRUE(planned.plan);
  platform.addIssue("stray", "x");
  const IssueReport stray = IT::execute(platform, *planned.plan, planned.report);
  EXPECT_EQ(stray.results.back().findings.at(0).message, "#8가 만들어졌는데 계약은 #7다");
  // The run failed, yet an issue was made, and the report has to say so. Issue #8 stays in the
  // project with its owner label but without validation:passed.
  EXPECT_TRUE(stray.wrote);
  EXPECT_EQ(platform.issue(8)->labels, std::vector<std::string>{"agent::AB12"});
}

TEST(IssueCompare, ReadBackFindings) {
  test::FakeIssuePlatform platform;
  // Only the plan is needed here; the issues compared with it are built by hand, and nothing is
  // executed.
  auto prepared = IT::prepare(platform, testing::rigInput(testing::rigBody(testing::rigContract("#1", "draft")), 0));
  ASSERT_TRUE(prepared.plan);
  const IssuePlan& plan = *prepared.plan;
  gitlab::Issue issue(1, plan.title, plan.body, "opened", {"agent::AB12"});
  // The last argument says whether validation:passed is required. It is false here, as in the read
  // before the label is written, and true in the next check on the same issue.
  EXPECT_TRUE(IT::compare(plan, issue, false).empty());
  auto codesOf = [](const std::vector<WorkflowCheckFinding>& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings) out.push_back(f.code);
    return out;
  };
  EXPECT_EQ(codesOf(IT::compare(plan, issue, true)), std::vector<std::string>{"readback_validation_label_missing"});

  gitlab::Issue crlf = issue;
  std::string body;
  // Turns each line feed into a carriage return and line feed, and the next line adds blank lines
  // at the end. Neither counts as a difference, so a body returned with other line ends still
  // matches.
  for (char c : plan.body) body += c == '\n' ? std::string("\r\n") : std::string(1, c);
  crlf.description = body + "\r\n\r\n";
  EXPECT_TRUE(IT::compare(plan, crlf, false).empty());

  gitlab::Issue bare(2, "x", "no contract here", "opened", {"agent::AB12", "agent::CD34"});
  const auto findings = IT::compare(plan, bare, false);
  // The findings come in a fixed order and one does not hide the next. With no contract in the
  // body, the missing marker is reported in place of the checks on the contract's value. Two
  // agent:: labels break the rule of exactly one owner, even though the right one is among them.
  EXPECT_EQ(codesOf(findings), (std::vector<std::string>{"readback_issue_mismatch", "readback_title_mismatch",
                                                         "readback_body_digest_mismatch",
                                                         "readback_missing_issue_contract_marker",
                                                         "post_write_owner_label_parity_mismatch"}));
  EXPECT_EQ(findings[0].message, "#1를 읽었는데 #2가 왔다");
  EXPECT_EQ(findings.back().message, "agent:: 라벨이 [agent::AB12 agent::CD34]다(agent::AB12 하나여야 한다)");
  gitlab::Issue unowned = issue;
  unowned.labels.clear();
  // Everything else still matches, so the label finding is the first one, and an empty set of
  // labels is printed as [].
  EXPECT_EQ(IT::compare(plan, unowned, false).at(0).message, "agent:: 라벨이 []다(agent::AB12 하나여야 한다)");

  // Another contract in the same body: the digest and the value differ, the contract check still runs.
  gitlab::Issue other = issue;
  other.description = testing::rigBody(testing::rigContract("#1", "draft", {{"classification/type", "\"nope\""}}));
  const auto otherCodes = codesOf(IT::compare(plan, other, false));
  // Must be an ASSERT: the lines below take three elements and index the fourth.
  ASSERT_EQ(otherCodes.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(otherCodes.begin(), otherCodes.begin() + 3),
            (std::vector<std::string>{"readback_body_digest_mismatch", "post_write_candidate_digest_mismatch",
                                      "post_write_contract_semantic_identity_mismatch"}));
  // Only the prefix is checked, so the test does not depend on which code the contract check gives
  // for the type "nope".
  EXPECT_TRUE(otherCodes[3].starts_with("readback_issue-contract_")) << otherCodes[3];
}

TEST(IssueWriteAudit, RefusedRecordsAndWarnings) {
  test::FakeIssuePlatform platform;
  seed(platform);
  auto block = IT::prepare(platform, testing::rigInput(testing::rigBody(testing::rigContract("#1", "blocked")), 1));
  // Moving from triage to blocked plans an audit record, and the rest of the test depends on it.
  ASSERT_TRUE(block.plan && block.plan->audit);
  EXPECT_EQ(block.plan->audit->transaction, "block");

  // No update time on the issue read back: an empty timestamp, refused, nothing written.
  gitlab::Issue undated(1, "t", "b", "opened", {"agent::AB12"});
  platform.clearCalls();
  // The record takes its timestamp from the update time of the issue that was read back. Without
  // one the record is refused before any platform call, so no half-filled comment is left behind.
  const auto refused = IT::writeAudit(platform, *block.plan, undated);
  EXPECT_EQ(refused.status, Status::failed);
  EXPECT_EQ(testing::codes(refused), (std::vector<std::string>{"missing_timestamp", "audit_record_not_written"}));
  EXPECT_TRUE(platform.calls().empty());

  gitlab::Issue dated = undated;
  dated.updatedAt = "2026-01-01T00:01:00.000Z";
  // This is still the first comment write, because the refused attempt above made no call after
  // the log was cleared.
  platform.fail(Op::note, 1, gitlab::Failure{gitlab::Code::forbidden, "403 Forbidden", 403});
  const auto lost = IT::writeAudit(platform, *block.plan, dated);
  // A lost block record gets the stronger warning: without it the issue cannot be resumed with
  // quv, since the resume takes the prior state from that record.
  EXPECT_EQ(lost.findings.at(0).message,
            "감사 기록 댓글을 남기지 못했다(남았는지 GitLab에서 확인한다). 기록이 없으면 이 Issue는 quv로 resume할 수 "
            "없다: glab_forbidden: 403 Forbidden");
  // A copy of the block plan with its audit fields rewritten is enough here, as writeAudit is
  // called directly and no resume is prepared. The warning for a resume says only that the record
  // would be missing.
  IssuePlan resume = *block.plan;
  resume.audit->transaction = "resume";
  resume.audit->basis = "gitlab:issues:edited:resume";
  resume.audit->priorState = "blocked";
  resume.audit->newState = "triage";
  // Second comment write since the log was cleared. An error with empty text still ends in a
  // readable message, which uses a fixed phrase for no output.
  platform.fail(Op::note, 2, PlatformError::other(""));
  EXPECT_EQ(IT::writeAudit(platform, resume, dated).findings.at(0).message,
            "감사 기록 댓글을 남기지 못했다(남았는지 GitLab에서 확인한다). 기록이 없으면 이 거래의 감사 기록이 빠진다: 출력 없음");

  // A record read back with its members in another order is the same record.
  platform.before(Op::notes, platform.count(Op::notes) + 1, [](test::FakeIssuePlatform& p) {
    const auto notes = p.notes(1);
    const auto record = IssueAudit::record(notes->back());
    ASSERT_TRUE(record);
    JObject reversed;
    // Walks the members backwards, so the stored record has the same keys and values in the
    // opposite order. Plain JV equality would see a difference here, because it keeps member
    // order.
    for (auto it = record->members().rbegin(); it != record->members().rend(); ++it) reversed.set(it->key, it->value);
    // Puts the reversed record back between the same markers and under the same comment id, so the
    // order and the layout of the JSON are what changed.
    p.alterNote(notes->back().id, std::string(IssueAudit::kStartMarker) + "\n" + JSONIndent::pretty(JV(reversed)) +
                                      "\n" + std::string(IssueAudit::kEndMarker));
  });
  const auto reordered = IT::writeAudit(platform, *block.plan, dated);
  EXPECT_EQ(reordered.status, Status::passed) << (reordered.findings.empty() ? "" : reordered.findings[0].code);
}

// Blocks an issue, then resumes it while two block records with different prior states are
// present, to show which of them decides where the issue may go.
TEST(IssueLifecycleFlow, BlockThenResumeFromTheNewestOwnRecord) {
  test::FakeIssuePlatform platform;
  seed(platform, "triage");
  const IssueReport blocked =
      publish(platform, testing::rigInput(testing::rigBody(testing::rigContract("#1", "blocked")), 1));
  ASSERT_EQ(blocked.status, Status::passed);
  EXPECT_EQ(testing::rows(blocked).back(), (Row{"lifecycle-audit", Status::passed}));

  // Someone else plants a newer block record that would send the resume elsewhere: it is not read.
  const auto own = IssueAudit::records(*platform.notes(1));
  ASSERT_EQ(own.size(), 1u);
  std::string forged = platform.notes(1)->back().body;
  const std::string from = R"("blocked_prior_state":"triage")";
  // The replacement needs the exact text; without this check, a change in how the record is
  // printed would pass npos to replace.
  ASSERT_NE(forged.find(from), std::string::npos);
  forged.replace(forged.find(from), from.size(), R"("blocked_prior_state":"ready")");
  platform.addNote(1, {0, forged, false, "mallory", "", ""});

  const std::string back = testing::rigBody(testing::rigContract("#1", "triage"));
  // The body asks for triage, which fits the run's own record. Had the newer one with "ready" been
  // used, the prior state would not agree with it.
  auto resume = IT::prepare(platform, testing::rigInput(back, 1));
  ASSERT_TRUE(resume.plan) << testing::rows(resume.report).back().first;
  const auto& read = resume.report.results[7];  // after the validation, number, read, ownership and freshness
  EXPECT_EQ(read.validator, "lifecycle-audit-read");
  // One record is counted although the issue now has two, and the comment id is that of the record
  // written by the block.
  EXPECT_EQ(read.findings.at(0).message,
            "감사 기록 1개를 읽었다(가장 최근: 댓글 " + std::to_string(own.back().note.id) + ", block)");
  ASSERT_TRUE(resume.plan->audit);
  EXPECT_EQ(resume.plan->audit->transaction, "resume");
  // The value is "triage" from the own record, not "ready" from the later comment.
  EXPECT_EQ(resume.plan->audit->blockedPriorState, JV("triage"));
  const IssueReport resumed = IT::execute(platform, *resume.plan, resume.report);
  EXPECT_EQ(resumed.status, Status::passed);
  // IssueAudit::records takes all the comments it is given, whoever wrote them, so the planted
  // record is counted here. Leaving it out is done while the resume is prepared.
  EXPECT_EQ(IssueAudit::records(*platform.notes(1)).size(), 3u);  // block, the forged one, resume
}

}  // namespace
}  // namespace quv::workflow
