/*
 * Builds the factory that fills a ModelTopics with topic objects over the AppModel it is given.
 * The same call also installs the workflow-tools function in the model's state.
 */
#include "app/program/program_topics.h"

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/model/dispatch/dispatch_model.h"
#include "app/model/localbus/local_bus_model.h"
#include "app/model/mcp/mcp_model.h"
#include "app/model/remote/remote_model.h"
#include "app/model/workgroups/loops_model.h"
#include "app/program/program_workflow_tools.h"

namespace quv::app {

TopicsFactory programTopics() {
  return [](AppModel& model) {
    // The stored function refers to this model rather than copying it, and is in place before the
    // first topic is constructed.
    model.state().workflowTools = programWorkflowTools(model);
    ModelTopics topics;
    topics.account = std::make_unique<AccountModels>(model);
    topics.dispatch = std::make_unique<DispatchModel>(model);
    topics.localBus = std::make_unique<LocalBusModel>(model);
    topics.mcp = std::make_unique<MCPModels>(model);
    topics.loops = std::make_unique<LoopsModel>(model);
    topics.remote = std::make_unique<RemoteModel>(model);
    return topics;
  };
}

}  // namespace quv::app
