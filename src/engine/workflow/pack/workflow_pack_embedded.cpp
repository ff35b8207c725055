/*
 * Turns the carried record back into the pack's entries, stopping at the first step that fails.
 */
#include "engine/workflow/pack/workflow_pack_embedded.h"

#include "engine/base/base64.h"

namespace quv::workflow {

std::string WorkflowPackEmbedded::key() const {
  std::string out(keyA.size(), '\0');
  for (std::size_t i = 0; i < keyA.size(); ++i) out[i] = static_cast<char>(keyA[i] ^ keyB[i]);
  return out;
}

std::expected<PackArchive::Entries, PackArchive::Failure> WorkflowPackEmbedded::unpack() const {
  const auto blob = base64::decode(blobBase64, base64::LeftOverBits::refused);
  if (!blob) return std::unexpected(PackArchive::Failure{"pack: blob is not base64"});
  // Rebuilt from the record's own texts; it must equal the AAD used at sealing, so a changed
  // version or distribution digest keeps the blob from opening.
  const std::string aad = PackArchive::aad(name, version, pin.distributionDigest);
  const auto payload = PackArchive::open(name, *blob, key(), aad);
  if (!payload) return std::unexpected(payload.error());
  return PackArchive::decodePayload(*payload);
}

}  // namespace quv::workflow
