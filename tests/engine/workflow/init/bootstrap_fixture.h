// What the seal tests share: the repository's own pack sealed in memory, the worked example's inputs over
// its seal schemas, and a pack whose pin differs from its manifest.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "engine/workflow/init/bootstrap_inputs.h"
#include "engine/workflow/pack/pack_archive.h"
#include "engine/workflow/init/bootstrap_seal.h"
#include "engine/workflow/pack/workflow_pack_content.h"

namespace quv::workflow {

// Findings and results as text in failure messages.
inline void PrintTo(const WorkflowCheckFinding& finding, std::ostream* out) {
  *out << "{" << finding.code << ", " << finding.path.value_or("(none)") << ", " << finding.message << "}";
}

}  // namespace quv::workflow

namespace quv::workflow::bootstrap_test {

// The pack folder the repository ships, sealed and loaded once.
const WorkflowPackContent& sourcePack();
// The same files sealed under another pinned distribution digest.
WorkflowPackContent repinnedPack(const std::string& distributionDigest);
// The same files edited before they are sealed ("a/…" the corrected files, "o/…" the distribution's).
WorkflowPackContent editedPack(const std::function<void(PackArchive::Entries&)>& edit);
// The pack's seal inputs.
const WorkflowBootstrap::Inputs& packInputs();
// The worked example: digest of 64 zeros, release 1.0.0, revision of 40 zeros, the consumer cli, over the
// pack's two seal schemas.
WorkflowBootstrap::Inputs exampleInputs();
// The worked example's seal for "demo".
WorkflowBootstrap::Seal exampleSeal();

}  // namespace quv::workflow::bootstrap_test
