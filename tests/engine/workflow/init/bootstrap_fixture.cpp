/*
 * Supplies the packs and seal inputs that the init tests run on. sealed() reads the pack folder
 * from disk, lets a caller edit its entries, seals them under fresh random keys and loads the
 * record back, so a fixture pack has been through the real seal and load. sourcePack() and
 * packInputs() keep one result per process; exampleInputs() copies the latter, so a test may
 * change its copy freely. Failures throw, because these helpers return values and gtest's ASSERT
 * macros need a void function.
 */
#include "bootstrap_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "engine/base/base64.h"
#include "engine/workflow/pack/pack_archive.h"
#include "engine/workflow/pack/sealer/workflow_pack_sealer.h"

namespace quv::workflow::bootstrap_test {
namespace {

WorkflowPackContent sealed(const std::string* pin, const std::function<void(PackArchive::Entries&)>& edit = {}) {
  auto folder = WorkflowPackSealer::readFolder(WORKFLOW_PACK_SOURCE);
  if (!folder) throw std::runtime_error(folder.error());
  if (edit) edit(folder->first);
  const WorkflowPackSealer::Keys keys = WorkflowPackSealer::Keys::random();
  auto record = WorkflowPackSealer::seal(folder->first, folder->second, keys);
  if (!record) throw std::runtime_error(record.error());
  // Only the pin changes here: the manifest inside the payload keeps its own digest, so the pack
  // loads although the two disagree. Key and nonce stay those of the first seal, which leaves only
  // the pin and the blob to replace in the record.
  if (pin != nullptr) {
    // The pinned digest is part of the blob's associated data: seal the same payload again under it.
    record->pin.distributionDigest = *pin;
    const std::string aad = PackArchive::aad(WorkflowPackEmbedded::name, record->version, *pin);
    const std::string key(keys.key.begin(), keys.key.end());
    const std::string nonce(keys.nonce.begin(), keys.nonce.end());
    auto blob = PackArchive::seal(WorkflowPackEmbedded::name, key, nonce, aad, PackArchive::encodePayload(folder->first));
    if (!blob) throw std::runtime_error(blob.error().message);
    record->blobBase64 = base64::encode(*blob);
  }
  auto content = WorkflowPackContent::load(*record);
  if (!content) throw std::runtime_error(content.error().describe());
  return std::move(*content);
}

}  // namespace

const WorkflowPackContent& sourcePack() {
  static const WorkflowPackContent pack = sealed(nullptr);
  return pack;
}

WorkflowPackContent repinnedPack(const std::string& distributionDigest) { return sealed(&distributionDigest); }

WorkflowPackContent editedPack(const std::function<void(PackArchive::Entries&)>& edit) { return sealed(nullptr, edit); }

const WorkflowBootstrap::Inputs& packInputs() {
  static const WorkflowBootstrap::Inputs inputs = [] {
    auto read = WorkflowBootstrap::inputs(sourcePack());
    if (!read) throw std::runtime_error(read.error().description());
    return std::move(*read);
  }();
  return inputs;
}

WorkflowBootstrap::Inputs exampleInputs() {
  WorkflowBootstrap::Inputs inputs = packInputs();
  // Fixing these four values keeps the example's seal bytes and digests the same when the pack's
  // manifest changes; the schemas still come from the pack.
  inputs.distributionDigest = "sha256:" + std::string(64, '0');
  inputs.releaseVersion = "1.0.0";
  inputs.sourceRevision = std::string(40, '0');
  inputs.consumers = {"cli"};
  return inputs;
}

WorkflowBootstrap::Seal exampleSeal() {
  auto built = WorkflowBootstrap::build(exampleInputs(), "demo");
  if (!built.seal) throw std::runtime_error("the example does not seal: " + built.findings.front().message);
  return *built.seal;
}

}  // namespace quv::workflow::bootstrap_test
