// WorkflowNewTool: the agent tool for new workflow projects.
#pragma once

#include "engine/json/json_value.h"

namespace quv::workflow {

class WorkflowNewTool {
 public:
  // Whether a call with this input only reads (the permission gate then runs it without asking).
  static bool readsOnly(const JSONValue& input);
};

}  // namespace quv::workflow
