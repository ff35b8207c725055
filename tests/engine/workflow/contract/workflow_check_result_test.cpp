#include "engine/workflow/contract/workflow_check_result.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;

TEST(WorkflowCheckResult, OverallStatus) {
  struct Case {
    std::vector<Status> statuses;
    Status overall;
  };
  using enum Status;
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
  for (std::string_view other : {"not-run", "NOT_RUN", "Passed", "notRun", "", "passed "}) {
    EXPECT_EQ(WorkflowCheckResult::statusFromText(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace quv::workflow
