// The build without a pack. Alone in its object file, so that the linker takes it only when no pack library
// defines builtInWorkflowPack (that library is an object library, linked before this archive is searched).
#include "engine/workflow/pack/workflow_pack_data.h"

namespace quv::workflow {

__attribute__((weak)) std::optional<WorkflowPackEmbedded> builtInWorkflowPack() { return std::nullopt; }

}  // namespace quv::workflow
