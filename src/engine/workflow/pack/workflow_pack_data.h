// WorkflowPackData: the pack built into the program, or none. The build seals a pack folder into a generated
// source of a library of its own (quv_workflow_pack() in sealer/CMakeLists.txt) that defines
// builtInWorkflowPack; a program that links no such library gets the definition that says there is none.
#pragma once

#include <optional>

#include "engine/workflow/pack/workflow_pack_embedded.h"

namespace quv::workflow {

// Defined by the generated source of the linked pack; makes a new record on each call.
std::optional<WorkflowPackEmbedded> builtInWorkflowPack();

namespace WorkflowPackData {

// The built-in record, made once on first use (safe against concurrent first uses) and never changed.
const std::optional<WorkflowPackEmbedded>& embedded();

}  // namespace WorkflowPackData

}  // namespace quv::workflow
