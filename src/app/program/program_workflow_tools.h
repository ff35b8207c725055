// The workflow tools the program offers every agent run, in the order the model sees them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/tool.h"

namespace quv::app {

class AppModel;

// The tools of a run in a folder: WorkflowShow and WorkflowIssue (with its seal and agent write gates) when the
// built-in pack opens, then the merge-request and pipeline tools on the default GitLab platform and branch
// lookup, WorkflowSetup, and WorkflowNew over the live new-project environment with the model's update
// addresses as the run is set up (on the main thread). The model must outlive the function.
std::function<std::vector<std::shared_ptr<Tool>>(const std::string& cwd)> programWorkflowTools(const AppModel& model);

}  // namespace quv::app
