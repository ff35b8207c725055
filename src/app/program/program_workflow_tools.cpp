/*
 * Returns a function that makes a new list of workflow tools at each call. It ignores the folder
 * it is given and reads the update addresses from the model at that moment.
 */
#include "app/program/program_workflow_tools.h"

#include "app/model/sessions/workflow_new_addresses.h"
#include "engine/workflow/newproject/workflow_new_live.h"
#include "engine/workflow/newproject/workflow_new_tool.h"
#include "engine/workflow/setup/setup_tool.h"
#include "engine/workflow/tools/workflow_issue_tool.h"
#include "engine/workflow/tools/workflow_mr_tool.h"
#include "engine/workflow/tools/workflow_pipeline_tool.h"
#include "engine/workflow/tools/workflow_show_tool.h"

namespace quv::app {

std::function<std::vector<std::shared_ptr<Tool>>(const std::string& cwd)> programWorkflowTools(const AppModel& model) {
  return [&model](const std::string&) {
    std::vector<std::shared_ptr<Tool>> tools;
    // A tool that embedded() does not supply is left out and the later ones move up, so a list
    // holds between four and six tools.
    if (auto show = workflow::WorkflowShowTool::embedded()) tools.push_back(std::move(show));
    if (auto issue = workflow::WorkflowIssueTool::embedded()) tools.push_back(std::move(issue));
    tools.push_back(std::make_shared<workflow::WorkflowMRTool>());
    tools.push_back(std::make_shared<workflow::WorkflowPipelineTool>());
    tools.push_back(std::make_shared<workflow::WorkflowSetupTool>());
    // Copied into the callback, so the tool keeps these addresses while a later list picks up new
    // ones.
    const workflow::WorkflowNewLive::Addresses addresses = workflowNewAddresses(model);
    tools.push_back(std::make_shared<workflow::WorkflowNewTool>([addresses](const std::filesystem::path& folder) {
      return workflow::WorkflowNewLive::env(folder, addresses);
    }));
    return tools;
  };
}

}  // namespace quv::app
