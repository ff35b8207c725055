// WorkflowIssueTool: the agent tool for issues and their plans.
#pragma once

#include "engine/json/json_value.h"

namespace quv::workflow {

class WorkflowIssueTool {
 public:
  // Whether a call with this input only reads (the permission gate then runs it without asking).
  static bool readsOnly(const JSONValue& input);
};

}  // namespace quv::workflow
