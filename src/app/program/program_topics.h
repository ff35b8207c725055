// The program's model topics: the real account, dispatch, local-bus, MCP, loop and remote topics over the model.
#pragma once

#include "app/model/model_topics.h"

namespace quv::app {

TopicsFactory programTopics();

}  // namespace quv::app
