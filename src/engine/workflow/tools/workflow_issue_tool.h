// WorkflowIssueTool: the agent tool for issues and their plans.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/contract/workflow_check_text.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jv.h"
#include "engine/workflow/json/line_diff.h"
#include "engine/workflow/tools/workflow_project_dir.h"

namespace quv::workflow {

class WorkflowIssueTool {
 public:
  // Whether a call with this input only reads (the permission gate then runs it without asking).
  static bool readsOnly(const JSONValue& input);

  // The text functions every workflow tool writes its output with, under the tool's names; each lives beside
  // the model it renders, so that the layers below the tools use the same functions.
  using BodyDiff = workflow::BodyDiff;
  static std::string pretty(const JV& value, std::size_t level = 0) { return JSONIndent::pretty(value, level); }
  static std::string results(const std::vector<WorkflowCheckResult>& list) { return WorkflowCheckText::results(list); }
  static BodyDiff lineDiff(std::string_view old, std::string_view now) { return workflow::lineDiff(old, now); }

  // The project folder a workflow tool's "dir" names inside the session folder; nothing for a blank one.
  static std::expected<std::optional<std::filesystem::path>, IssueDraftError> projectDir(
      std::string_view dir, const std::filesystem::path& session) {
    return workflowProjectDir(dir, session);
  }
};

}  // namespace quv::workflow
