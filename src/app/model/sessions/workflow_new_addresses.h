// What every new-project environment of the app is made with: the organisation key's update address and its
// insecure flag from the build settings the key adjusts, the build's own update address from its information
// dictionary and whether it is a release build, read from the model at the moment of the call.
#pragma once

#include <optional>
#include <string>

#include "engine/workflow/newproject/workflow_new_live.h"

namespace quv::app {

class AppModel;

// Main thread.
workflow::WorkflowNewLive::Addresses workflowNewAddresses(const AppModel& model);
// The live environment of a folder with those addresses; none without the built-in workflow pack. Main thread.
std::optional<workflow::workflow_new::Env> workflowNewEnv(const AppModel& model, const std::string& cwd);

}  // namespace quv::app
