#include <gtest/gtest.h>

#include <functional>

#include "engine/workflow/tools/workflow_issue_tool.h"
#include "engine/workflow/tools/workflow_mr_tool.h"

namespace quv::workflow {
namespace {

JSONValue input(std::string_view text) {
  auto value = JSONValue::parse(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(JSONValue());
}

TEST(WorkflowToolsReadsOnly, ByModeAndAction) {
  struct Case {
    const char* tool;
    std::function<bool(const JSONValue&)> readsOnly;
    const char* input;
    bool expected;
  };
  const Case cases[] = {
      {"issue", WorkflowIssueTool::modeReadsOnly, R"({"mode":"plan"})", true},
      {"issue", WorkflowIssueTool::modeReadsOnly, R"({"mode":"read","iid":3})", true},
      {"issue", WorkflowIssueTool::modeReadsOnly, R"({"mode":"close_plan"})", true},
      {"issue", WorkflowIssueTool::modeReadsOnly, R"({"mode":"close"})", false},
      {"issue", WorkflowIssueTool::modeReadsOnly, R"({"mode":"publish"})", false},
      {"issue", WorkflowIssueTool::modeReadsOnly, R"({"mode":"Plan"})", false},
      {"issue", WorkflowIssueTool::modeReadsOnly, R"({"mode":["plan"]})", false},
      {"issue", WorkflowIssueTool::modeReadsOnly, R"({"action":"read"})", false},
      {"issue", WorkflowIssueTool::modeReadsOnly, R"("plan")", false},
      {"mr", WorkflowMRTool::modeReadsOnly, R"({"mode":"plan","action":"create"})", true},
      {"mr", WorkflowMRTool::modeReadsOnly, R"({"mode":"status"})", true},
      {"mr", WorkflowMRTool::modeReadsOnly, R"({"mode":"create"})", false},
      {"mr", WorkflowMRTool::modeReadsOnly, R"({"mode":"merge"})", false},
      {"mr", WorkflowMRTool::modeReadsOnly, R"({"mode":"read"})", false},
      {"mr", WorkflowMRTool::modeReadsOnly, R"({})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.readsOnly(input(c.input)), c.expected) << c.tool << " " << c.input;
}

}  // namespace
}  // namespace quv::workflow
