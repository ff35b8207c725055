/*
 * Checks how the results of several validators fold into one overall status, how a status is
 * turned into its word and back, and how results are written as JSON. The folding does not depend
 * on the order of the list: blocked outweighs failed, failed outweighs not run, and passed needs
 * every result to have passed. The words are the same ones that appear in the JSON, so changing
 * one changes both.
 */
#include "engine/workflow/contract/workflow_check_result.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;

TEST(WorkflowCheckResult, OverallStatus) {
  struct Case {
    std::vector<Status> statuses;
    Status overall;
  };
  using enum Status;
  // No results at all count as not run, so an empty list is never taken for a pass. One result
  // that did not run is enough to spoil a pass, but it does not hide a failure.
  const std::vector<Case> cases = {
      {{}, notRun},
      {{passed}, passed},
      {{passed, passed}, passed},
      {{passed, notRun}, notRun},
      {{notRun, failed}, failed},
      {{failed, notRun}, failed},
      {{failed, blocked, passed}, blocked},
      {{blocked, failed, notRun}, blocked},
  };
  for (const Case& c : cases) {
    std::vector<WorkflowCheckResult> results;
    // Collects the status words, so that a failed comparison names its case.
    std::string trace;
    for (Status s : c.statuses) {
      results.push_back({"v" + std::to_string(results.size()), s, {}});
      trace += std::string(WorkflowCheckResult::statusText(s)) + " ";
    }
    EXPECT_EQ(WorkflowCheckResult::overall(results), c.overall) << trace;
  }
}

TEST(WorkflowCheckResult, StatusTexts) {
  using enum Status;
  for (auto [status, text] : {std::pair{passed, "passed"}, std::pair{failed, "failed"},
                              std::pair{blocked, "blocked"}, std::pair{notRun, "not_run"}}) {
    EXPECT_EQ(WorkflowCheckResult::statusText(status), text);
    EXPECT_EQ(WorkflowCheckResult::statusFromText(text), status);
  }
  // Words are matched exactly, with no folding of case or trimming. The enumerator's own name,
  // notRun, is refused because the word is not_run.
  for (std::string_view other : {"not-run", "NOT_RUN", "Passed", "notRun", "", "passed "}) {
    EXPECT_EQ(WorkflowCheckResult::statusFromText(other), std::nullopt) << other;
  }
}

// The JSON form keeps its key order, and a finding's "path" shows only when there is one that is not empty.
TEST(WorkflowCheckResult, JSONForm) {
  // The three findings cover a path with text, no path, and an empty path; the last two look the
  // same in JSON.
  const WorkflowCheckResult schema{"issue-schema",
                                   Status::failed,
                                   {{"schema:required", "$", "필수 항목이 없다"},
                                    {"missing", std::nullopt, "필수 필드가 비었다"},
                                    {"invalid_title", "", "title이 문자열이 아니다"}}};
  const WorkflowCheckResult notRun{"issue-contract", Status::notRun, {}};
  const JObject one = schema.json();
  EXPECT_EQ(one.keys(), (std::vector<std::string>{"validator", "status", "findings"}));
  const JArray& findings = *one["findings"]->array();
  // Stops the test here if the count is wrong, since the lines below index the list.
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].object()->keys(), (std::vector<std::string>{"code", "path", "message"}));
  EXPECT_EQ(findings[1].object()->keys(), (std::vector<std::string>{"code", "message"}));
  EXPECT_EQ(findings[2].object()->keys(), (std::vector<std::string>{"code", "message"}));

  const auto expected = JSONV::decode(R"([
    {"validator": "issue-schema", "status": "failed", "findings": [
      {"code": "schema:required", "path": "$", "message": "필수 항목이 없다"},
      {"code": "missing", "message": "필수 필드가 비었다"},
      {"code": "invalid_title", "message": "title이 문자열이 아니다"}]},
    {"validator": "issue-contract", "status": "not_run", "findings": []}])");
  ASSERT_TRUE(expected) << expected.error().description;
  // JV's == compares key lists in order as well as values.
  EXPECT_EQ(JV(WorkflowCheckResult::json({schema, notRun})), *expected);
  // An empty list is written as [] and not as null.
  EXPECT_EQ(JV(WorkflowCheckResult::json({})), JV(JArray{}));
}

}  // namespace
}  // namespace quv::workflow
