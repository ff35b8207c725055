// WorkflowPipelineTool: the read-only agent tool over a workflow project's CI pipeline: "status" reads the
// newest pipeline of a ref (by default the checked-out branch, else its open merge request's head) with its jobs
// once; "wait" reads it again every poll interval until it ends or the time-out runs out.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/foundation/tool.h"
#include "engine/workflow/tools/workflow_project_dir.h"
#include "engine/workflow/tools/workflow_tool_input.h"
#include "engine/workflow/mr/mr_report.h"
#include "engine/workflow/tools/workflow_mr_tool.h"
#include "engine/workflow/tools/workflow_tool_platform.h"

namespace quv::workflow {

class WorkflowPipelineTool final : public Tool {
 public:
  static constexpr std::string_view name = "WorkflowPipeline";
  static constexpr std::int64_t maxWait = 900;         // seconds
  static constexpr std::int64_t defaultTimeout = 120;  // seconds

  explicit WorkflowPipelineTool(MRPlatformFactory platform = defaultMRPlatform(),
                                WorkflowMR::BranchLookup branch = &WorkflowMRTool::gitBranch,
                                Clock& clock = Clock::system())
      : platform(std::move(platform)), branch(std::move(branch)), clock(&clock) {}

  MRPlatformFactory platform;
  WorkflowMR::BranchLookup branch;
  Clock* clock;       // the waits sleep on it
  double poll = 5.0;  // seconds between two reads while waiting

  ToolSpec spec() const override;
  bool isReadOnly() const override { return true; }
  // Unless the repository's configuration names a program for git to run.
  bool readsOnly(const JSONValue& input, const std::filesystem::path& cwd) const override {
    return workflowFolderRunsNoProgram(tool_input::text(input, "dir"), cwd);
  }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;
};

}  // namespace quv::workflow
