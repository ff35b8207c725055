// WorkflowMRTool: the agent tool for a workflow project's merge requests: "status" reads, "plan" previews a
// merge or a create, "create" and "merge" write after the user's yes (confirm:true). Refusals are fixed English
// texts; answers end with the Korean next-step line the model follows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/foundation/tool.h"
#include "engine/workflow/mr/mr_report.h"
#include "engine/workflow/tools/workflow_project_dir.h"
#include "engine/workflow/tools/workflow_tool_input.h"
#include "engine/workflow/tools/workflow_tool_platform.h"

namespace quv::workflow {

class WorkflowMRTool final : public Tool {
 public:
  static constexpr std::string_view name = "WorkflowMR";

  // The parsed input: texts only from strings, booleans only from booleans, the iid only from a whole number in
  // the signed 64-bit range (anything else is 0); nothing trimmed.
  struct Call {
    std::string dir;
    std::string mode;
    std::string title;
    std::string bodyFile;
    std::string source;
    std::string target;
    std::string sha;
    std::int64_t iid = 0;
    bool confirm = false;
    bool whenPipelineSucceeds = false;
    friend bool operator==(const Call&, const Call&) = default;
  };

  explicit WorkflowMRTool(MRPlatformFactory platform = defaultMRPlatform(),
                          WorkflowMR::BranchLookup branch = &WorkflowMRTool::gitBranch)
      : platform(std::move(platform)), branch(std::move(branch)) {}

  MRPlatformFactory platform;
  WorkflowMR::BranchLookup branch;

  // Whether a call with this input only reads (the permission gate then runs it without asking).
  static bool modeReadsOnly(const JSONValue& input);
  static Call parse(const JSONValue& input);
  // The refusal of a call that must not run, or nothing.
  static std::optional<std::string> check(const Call& call);
  static std::optional<std::string> gitBranch(const std::filesystem::path& folder) {
    return workflow::gitBranch(folder);
  }

  ToolSpec spec() const override;
  bool isReadOnly() const override { return false; }
  // A reading mode, in a repository whose configuration names no program for git to run.
  bool readsOnly(const JSONValue& input, const std::filesystem::path& cwd) const override {
    return modeReadsOnly(input) && workflowFolderRunsNoProgram(tool_input::text(input, "dir"), cwd);
  }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;
};

}  // namespace quv::workflow
