// WorkflowSetupTool: the agent tool for workflow set-up and upgrade.
#pragma once

#include "engine/json/json_value.h"

namespace quv::workflow {

class WorkflowSetupTool {
 public:
  // Whether a call with this input only reads (the permission gate then runs it without asking).
  static bool readsOnly(const JSONValue& input);
};

}  // namespace quv::workflow
