// The built-in record of a damaged pack: the blob's header is there, the sealed part is gone.
#include "engine/base/base64.h"
#include "engine/workflow/pack/workflow_pack_data.h"

namespace quv::workflow {

std::optional<WorkflowPackEmbedded> builtInWorkflowPack() {
  WorkflowPackEmbedded record;
  record.blobBase64 = base64::encode("quv-workflow-pack-v1:t3\n" + std::string(20, '\x01'));
  record.version = "1";
  return record;
}

}  // namespace quv::workflow
