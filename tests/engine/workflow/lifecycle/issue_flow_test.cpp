// One issue's whole life through the GitLab client, the fake glab first on PATH and the in-memory GitLab,
// checked with the built-in pack's rule files as session AB12; and what a stop and a concurrent writer do.
#include <gtest/gtest.h>

#include <thread>

#include "engine/workflow/contract/issue_check_sources.h"
#include "engine/workflow/contract/issue_publish.h"
#include "engine/workflow/contract/issue_template.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/lifecycle/issue_audit.h"
#include "engine/workflow/lifecycle/issue_close.h"
#include "engine/workflow/lifecycle/issue_publish_transaction.h"
#include "engine/workflow/lifecycle/issue_transaction_steps.h"
#include "publish_rig.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;
using Op = test::FakeIssuePlatform::Op;
using testing::Row;
namespace IT = IssueTransaction;

// A task contract the built-in pack accepts.
JV packContract(std::int64_t number, std::string_view state) {
  JV c = testing::parseJSON(R"({
    "schema_version": "1.3.0", "issue_id": "#1", "taxonomy_version": "1.0.0",
    "title": "[Task] core: tidy the upload client", "template_profile": "task-work",
    "classification": {"type": "task", "primary_component": "core", "components": ["core"],
                       "quality_attributes": ["maintainability"], "rule_id": "TYPE-03"},
    "planning": {"priority": "p2", "severity": "minor", "risk_level": "low", "release_path": "normal"},
    "scope": {"include": ["the upload client"], "exclude": []},
    "acceptance_criteria": [{"id": "AC-1", "statement": "the upload client has one retry loop"}],
    "relations": {"parent": null, "depends_on": [], "blocks": [], "related": []},
    "workflow": {"state": "draft", "owner": "agent::AB12", "blocked_reason": null},
    "evidence": {"state": "required"},
    "governance": {"change_control": false, "human_decisions": []},
    "contract_metadata": {"semantic_revision": "r1", "status": "effective", "predecessor_revision": null,
                          "revision_kind": "baseline", "source_provenance": ["issue brief"], "stale_bindings": [],
                          "execution_authority_inherited": false, "content_binding": null}})");
  c = testing::changed(c, {"issue_id", "\"#" + std::to_string(number) + "\""});
  c = testing::changed(c, {"workflow/state", "\"" + std::string(state) + "\""});
  if (state == "blocked") c = testing::changed(c, {"workflow/blocked_reason", "\"waiting for the storage team\""});
  return c;
}

class IssueFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    auto embedded = IssueCheckSources::embedded();
    if (!embedded) GTEST_SKIP() << "the build seals no built-in pack";
    sources = std::move(*embedded);
  }

  std::string body(std::int64_t number, std::string_view state) const {
    const auto form = IssuePublish::templateReader(sources)("task");
    EXPECT_TRUE(form) << form.error().message;
    const auto text = form->render({{"goal", "One retry loop is easier to reason about."},
                                    {"included_scope", "The upload client in core."},
                                    {"acceptance_criteria", "- AC-1: the upload client has one retry loop"}},
                                   JSONIndent::pretty(packContract(number, state)));
    EXPECT_TRUE(text) << text.error().message;
    return text.value_or("");
  }
  IssueTransactionInput input(std::int64_t iid, std::string_view state, std::int64_t number = 1) const {
    IssueTransactionInput in{IssuePublishInput{body(number, state), IssuePublish::templateReader(sources),
                                               std::nullopt, "AB12", sources}};
    in.iid = iid;
    in.actor = "agent::AB12";
    return in;
  }
  IssueReport publish(std::int64_t iid, std::string_view state) {
    auto prepared = IT::prepare(platform, input(iid, state));
    if (!prepared.plan) {
      for (const auto& r : prepared.report.results) {
        for (const auto& f : r.findings) ADD_FAILURE() << r.validator << ": " << f.code << " " << f.message;
      }
      return prepared.report;
    }
    return IT::execute(platform, *prepared.plan, prepared.report);
  }
  std::vector<std::string> glabLog() const {
    std::vector<std::string> out;
    for (const auto& r : platform.glab.requests()) {
      out.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query) +
                    (r.method == "PUT" ? " " + r.body : ""));
    }
    return out;
  }

  IssueCheckSources sources;
  test::FakeIssuePlatform platform;
};

TEST_F(IssueFlow, CreateEditBlockResumeCancelCloseAndNote) {
  ASSERT_EQ(publish(0, "draft").status, Status::passed);
  EXPECT_EQ(glabLog(), (std::vector<std::string>{
                           "GET projects/1/issues?per_page=1&order_by=created_at&sort=desc&state=all",
                           "POST projects/1/issues",
                           "GET projects/1/issues/1",
                           R"(PUT projects/1/issues/1 {"add_labels":"validation:passed"})",
                           "GET projects/1/issues/1",
                       }));
  ASSERT_EQ(publish(1, "triage").status, Status::passed);
  const IssueReport blocked = publish(1, "blocked");
  ASSERT_EQ(blocked.status, Status::passed);
  EXPECT_EQ(testing::rows(blocked).back(), (Row{"lifecycle-audit", Status::passed}));
  const IssueReport resumed = publish(1, "triage");
  ASSERT_EQ(resumed.status, Status::passed);
  EXPECT_EQ(testing::rows(resumed).back(), (Row{"lifecycle-audit", Status::passed}));
  ASSERT_EQ(publish(1, "cancelled").status, Status::passed);

  auto close = IT::prepareClose(platform, 1, "AB12", "agent::AB12", "Cancelled: the storage team took it over.");
  ASSERT_TRUE(close.plan) << testing::rows(close.report).back().first;
  EXPECT_EQ(close.plan->state, "cancelled");
  EXPECT_EQ(IT::executeClose(platform, *close.plan, close.report).status, Status::passed);
  EXPECT_EQ(IT::addNote(platform, 1, "Handed over in the storage team's board.").status, Status::passed);

  const auto issue = platform.issue(1);
  EXPECT_EQ(issue->state, "closed");
  EXPECT_EQ(issue->labels, (std::vector<std::string>{"agent::AB12", "validation:passed"}));
  const auto notes = platform.notes(1);
  ASSERT_TRUE(notes);
  const auto records = IssueAudit::records(*notes);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(*records[0].record["transaction"], JV("block"));
  EXPECT_EQ(*records[1].record["transaction"], JV("resume"));
  std::vector<std::string> plain;
  for (const auto& n : *notes) {
    if (!n.system && IssueAudit::occurrences(n.body, IssueAudit::kStartMarker) == 0) plain.push_back(n.body);
  }
  EXPECT_EQ(plain, (std::vector<std::string>{"Cancelled: the storage team took it over.",
                                             "Handed over in the storage team's board."}));
}

TEST_F(IssueFlow, AChangeBetweenPlanAndWriteAndAStrayIssue) {
  ASSERT_EQ(publish(0, "draft").status, Status::passed);
  auto prepared = IT::prepare(platform, input(1, "triage"));
  ASSERT_TRUE(prepared.plan);
  platform.changeIssue(1, [](test::MemoryIssue& i) { *i.description += "\nedited in the browser"; });
  const std::size_t before = platform.glab.requests().size();
  const IssueReport stale = IT::execute(platform, *prepared.plan, prepared.report);
  EXPECT_EQ(testing::codes(stale.results.back()), std::vector<std::string>{"stale_freshness_token"});
  EXPECT_FALSE(stale.wrote);
  const auto after = glabLog();
  EXPECT_EQ(std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(before), after.end()),
            std::vector<std::string>{"GET projects/1/issues/1"});  // no PUT

  // The newest issue deleted: the next create plans #2, GitLab gives #3.
  platform.addIssue("other", "x");
  platform.deleteIssue(2);
  auto create = IT::prepare(platform, input(0, "draft", 2));
  ASSERT_TRUE(create.plan);
  EXPECT_EQ(create.plan->iid, 2);
  const IssueReport stray = IT::execute(platform, *create.plan, create.report);
  EXPECT_EQ(testing::codes(stray.results.back()), std::vector<std::string>{"created_issue_number_mismatch"});
  EXPECT_EQ(stray.results.back().findings[0].message, "#3가 만들어졌는데 계약은 #2다");
  EXPECT_TRUE(platform.issue(3));
}

TEST_F(IssueFlow, AStopWhileTheContentWriteHangs) {
  ASSERT_EQ(publish(0, "draft").status, Status::passed);
  auto prepared = IT::prepare(platform, input(1, "triage"));
  ASSERT_TRUE(prepared.plan);
  platform.clearCalls();
  platform.before(Op::update, 1, [](test::FakeIssuePlatform& p) { p.glab.setBehaviour({.hang = true}); });
  const std::size_t runs = platform.glab.calls().size();
  IssueReport report;
  std::thread writer([&] { report = IT::execute(platform, *prepared.plan, prepared.report); });
  ASSERT_TRUE(platform.glab.waitForCalls(runs + 2));  // the recheck, then the hanging PUT
  platform.requestStop();
  writer.join();
  EXPECT_EQ(testing::rows(report).back(), (Row{"platform-write", Status::failed}));
  EXPECT_EQ(testing::codes(report.results.back()), std::vector<std::string>{"write_outcome_unknown"});
  EXPECT_TRUE(report.wrote);
  EXPECT_EQ(platform.glab.calls().size(), runs + 2);  // no later glab run
}

TEST_F(IssueFlow, TwoIssuesAtOnceThroughOneClient) {
  ASSERT_EQ(publish(0, "draft").status, Status::passed);
  platform.addIssue("[Task] core: tidy the upload client", body(2, "draft"), {"agent::AB12"});
  IssueReport first;
  IssueReport second;
  std::thread a([&] { first = publish(1, "triage"); });
  std::thread b([&] {
    auto prepared = IT::prepare(platform, input(2, "triage", 2));
    if (prepared.plan) second = IT::execute(platform, *prepared.plan, prepared.report);
  });
  a.join();
  b.join();
  EXPECT_EQ(first.status, Status::passed);
  EXPECT_EQ(second.status, Status::passed);
  EXPECT_EQ(IT::liveState(platform.issue(2)->description.value_or("")), "triage");
}

}  // namespace
}  // namespace quv::workflow
