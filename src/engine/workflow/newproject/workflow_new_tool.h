// WorkflowNewTool: the agent tool "WorkflowNew", through which the model makes a new private GitLab project
// and sets it up as a workflow project. Mode "plan" runs every check and returns the preview, making nothing;
// mode "apply" with confirm:true, after the user's explicit yes, makes it. A call that is not a plan is a
// writing call, so the permission gate asks for it in the modes that ask.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/foundation/tool.h"
#include "engine/json/json_value.h"
#include "engine/workflow/newproject/workflow_new.h"
#include "engine/workflow/newproject/workflow_new_env.h"

namespace quv::workflow {

class WorkflowNewTool final : public Tool {
 public:
  static constexpr std::string_view name = "WorkflowNew";

  // The environment of a working folder; none when the built-in workflow pack is not available. Called from
  // the thread that runs the call.
  using EnvFactory = std::function<std::optional<workflow_new::Env>(const std::filesystem::path& folder)>;

  explicit WorkflowNewTool(EnvFactory factory) : env(std::move(factory)) {}

  EnvFactory env;

  // The request of a well-formed input, or the refusal the model reads.
  static std::expected<workflow_new::Request, std::string> request(const JSONValue& input);
  // The report as the model reads it, for the mode it ran in.
  static std::string text(const workflow_new::Report& report, std::string_view mode);

  ToolSpec spec() const override;
  bool isReadOnly() const override { return false; }
  // True exactly for an object whose "mode" is the string "plan", in a session folder whose repository (if
  // any) names no program for git to run.
  bool readsOnly(const JSONValue& input, const std::filesystem::path& cwd) const override;
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;
};

}  // namespace quv::workflow
