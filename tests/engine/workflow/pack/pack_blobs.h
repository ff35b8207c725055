// Blobs and records of the pack tests, sealed here under a fixed key and nonce.
#pragma once

#include <string>

#include "engine/base/base64.h"
#include "engine/workflow/pack/pack_archive.h"
#include "engine/workflow/pack/workflow_pack_embedded.h"

namespace quv::workflow::test {

inline const std::string kKey = [] {
  std::string key(32, '\0');
  for (int i = 0; i < 32; ++i) key[i] = static_cast<char>(0xA0 + i);
  return key;
}();
inline const std::string kNonce = "nonce-012345";
inline const std::string kVersion = "3.1.0";
inline const std::string kDigest = "sha256:" + std::string(64, 'd');

inline std::string testAAD() { return PackArchive::aad("t3", kVersion, kDigest); }

inline std::string sealEntries(const PackArchive::Entries& entries) {
  return PackArchive::seal("t3", kKey, kNonce, testAAD(), PackArchive::encodePayload(entries)).value();
}

// A record of the blob under the fixed key, split into halves with keyA all 0x3C.
inline WorkflowPackEmbedded recordOf(const std::string& blob) {
  WorkflowPackEmbedded record;
  record.blobBase64 = base64::encode(blob);
  for (std::size_t i = 0; i < 32; ++i) {
    record.keyA[i] = 0x3C;
    record.keyB[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(kKey[i]) ^ 0x3C);
  }
  record.version = kVersion;
  record.correctionsDigest = "sha256:" + std::string(64, 'c');
  record.packDigest = "sha256:" + std::string(64, 'p');
  record.pin = {"t3-test", "1.2.0", std::string(40, 'a'), "sha256:" + std::string(64, 'e'), kDigest, 2};
  return record;
}

}  // namespace quv::workflow::test
