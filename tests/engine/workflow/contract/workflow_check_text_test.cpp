// The check section's text: which results show, their lines, and the findings under them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/workflow/contract/workflow_check_text.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;

// A result shows when its status is not passed or when it has findings, so a pass without findings
// leaves no line.
TEST(WorkflowCheckText, ShowsWhatDidNotPassOrFoundSomething) {
  struct Case {
    std::string name;
    std::vector<WorkflowCheckResult> results;
    std::string want;
  };
  const WorkflowCheckFinding finding{"plan_only", "$", "미리보기까지만 검사했다"};
  // A finding's path is left out of the text, both "$" and "p". Among the four statuses only b,
  // the clean pass, is skipped and the rest keep their order. A message with a line break is
  // printed as it is, so its second line starts without an indent.
  const std::vector<Case> cases = {
      {"nothing", {}, ""},
      {"a clean pass", {{"plan", Status::passed, {}}}, ""},
      {"a pass with a finding, its path not shown",
       {{"plan", Status::passed, {finding}}},
       "  plan passed\n    - plan_only: 미리보기까지만 검사했다\n"},
      {"every status word, in list order",
       {{"a", Status::failed, {}}, {"b", Status::passed, {}}, {"c", Status::blocked, {}}, {"d", Status::notRun, {}}},
       "  a failed\n  c blocked\n  d not_run\n"},
      {"findings in order",
       {{"gitlab-create", Status::blocked, {{"x", std::nullopt, "one"}, {"y:z", "p", "two\nlines"}}}},
       "  gitlab-create blocked\n    - x: one\n    - y:z: two\nlines\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(WorkflowCheckText::results(c.results), c.want) << c.name;
}

}  // namespace
}  // namespace quv::workflow
