// WorkflowSetupTool: the agent tool "WorkflowSetup", the model's one door to the setup actions (init, status,
// doctor, bootstrap, upgrade, labels, ci, protect). It checks the call, holds every apply to the user's yes
// (confirm:true), resolves the project folder inside the session folder, asks its factory for the folder's
// environment, runs the action on the calling thread and renders the action's report for the model.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/foundation/tool.h"
#include "engine/workflow/init/init_run.h"
#include "engine/workflow/setup/setup_doctor.h"
#include "engine/workflow/setup/setup_labels.h"
#include "engine/workflow/setup/setup_protect.h"
#include "engine/workflow/tools/workflow_project_dir.h"
#include "engine/workflow/tools/workflow_tool_input.h"

namespace quv::workflow {

// What the actions may use in one project folder: init's environment (folder, git, GitLab, pack, clock) and
// the GitLab platforms of the actions that need one; a missing platform makes its action refuse.
struct SetupEnv {
  WorkflowInit::Env init;
  std::shared_ptr<const WorkflowSetupLabels::Platform> labels;
  std::shared_ptr<const WorkflowSetupProtect::Platform> protect;
  std::shared_ptr<const WorkflowSetupDoctor::Platform> doctor;
};

// The environment of a project folder; none when the built-in workflow pack is not available. Called from
// any thread.
using SetupEnvFactory = std::function<std::optional<SetupEnv>(const std::filesystem::path& folder)>;

// None without the built-in pack; else one GitLab client through glab, run in the folder with the process
// environment, behind every platform, and git run as a program.
SetupEnvFactory defaultSetupEnv();
// The same over the given pack, which must outlive the factory.
SetupEnvFactory defaultSetupEnv(const WorkflowPackContent& pack);

class WorkflowSetupTool final : public Tool {
 public:
  static constexpr std::string_view name = "WorkflowSetup";

  explicit WorkflowSetupTool(SetupEnvFactory env = defaultSetupEnv()) : env(std::move(env)) {}

  SetupEnvFactory env;

  // True for an object whose "mode" is "plan" or whose "action" is "doctor" or "status".
  static bool callReadsOnly(const JSONValue& input);

  ToolSpec spec() const override;
  bool isReadOnly() const override { return false; }
  // A reading call, in a repository whose configuration names no program for git to run.
  bool readsOnly(const JSONValue& input, const std::filesystem::path& cwd) const override {
    return callReadsOnly(input) && workflowFolderRunsNoProgram(tool_input::text(input, "dir"), cwd);
  }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;
};

}  // namespace quv::workflow
