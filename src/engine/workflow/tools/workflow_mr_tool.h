// WorkflowMRTool: the agent tool for merge requests.
#pragma once

#include "engine/json/json_value.h"

namespace quv::workflow {

class WorkflowMRTool {
 public:
  // Whether a call with this input only reads (the permission gate then runs it without asking).
  static bool readsOnly(const JSONValue& input);
};

}  // namespace quv::workflow
