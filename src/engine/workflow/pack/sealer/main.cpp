// quv_workflow_pack_sealer <pack folder> <output .cpp>: seals the folder under a new random key and nonce and
// writes the source of the built-in record. Run by the build; never installed.
#include <cstdio>
#include <string>

#include "engine/base/files.h"
#include "engine/workflow/pack/sealer/workflow_pack_sealer.h"

int main(int argc, char** argv) {
  using namespace quv::workflow;
  if (argc != 3) {
    std::fputs("usage: quv_workflow_pack_sealer <pack folder> <output .cpp>\n", stderr);
    return 2;
  }
  auto record = WorkflowPackSealer::sealFolder(argv[1], WorkflowPackSealer::Keys::random());
  if (!record) {
    std::fprintf(stderr, "workflow pack sealer: %s: %s\n", argv[1], record.error().c_str());
    return 1;
  }
  if (auto written = quv::files::writeAtomically(argv[2], WorkflowPackSealer::cppSource(*record), 0644); !written) {
    std::fprintf(stderr, "workflow pack sealer: %s\n", written.error().describe().c_str());
    return 1;
  }
  return 0;
}
