/*
 * Keeps the record in a function-local static, so later calls return the same object.
 */
#include "engine/workflow/pack/workflow_pack_data.h"

namespace quv::workflow::WorkflowPackData {

const std::optional<WorkflowPackEmbedded>& embedded() {
  static const std::optional<WorkflowPackEmbedded> record = builtInWorkflowPack();
  return record;
}

}  // namespace quv::workflow::WorkflowPackData
