// The tool's text functions under its own names, as the tools' outputs use them.
#include <gtest/gtest.h>

#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/tools/workflow_issue_tool.h"

namespace quv::workflow {
namespace {

TEST(WorkflowIssueToolText, PrettyResultsAndLineDiff) {
  EXPECT_EQ(WorkflowIssueTool::pretty(JSONV::decode(R"({"a":[1,{}]})").value(), 0),
            "{\n  \"a\": [\n    1,\n    {}\n  ]\n}");
  EXPECT_EQ(WorkflowIssueTool::pretty(JSONV::decode(R"({"n":1.50,"s":"\té"})").value()),
            "{\n  \"n\": 1.50,\n  \"s\": \"\\té\"\n}");
  EXPECT_EQ(WorkflowIssueTool::results({{"mr-state", WorkflowCheckResult::Status::blocked, {{"c", "p", "m"}}}}),
            "  mr-state blocked\n    - c: m\n");
  const WorkflowIssueTool::BodyDiff diff = WorkflowIssueTool::lineDiff("", "x");
  EXPECT_EQ(diff.lines, (std::vector<std::string>{"+ x", "- "}));
}

}  // namespace
}  // namespace quv::workflow
