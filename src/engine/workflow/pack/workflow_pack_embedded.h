// WorkflowPackEmbedded: a workflow pack as the program carries it: the blob as base64 text, the two halves its
// key is made of, and the texts that identify it. Only `version` and the pin's distribution digest are bound
// to the blob (through the AAD); the digests and the other pin fields are carried as they stand.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "engine/workflow/pack/pack_archive.h"

namespace quv::workflow {

struct WorkflowPackEmbedded {
  using Key = std::array<std::uint8_t, 32>;

  // The distribution the pack was made from.
  struct Pin {
    std::string distribution;
    std::string releaseVersion;
    std::string sourceRevision;      // 40 hex digits
    std::string contentReleaseID;    // "sha256:" + 64 hex digits
    std::string distributionDigest;  // "sha256:" + 64 hex digits; part of the AAD
    std::int64_t outputs = 0;
    friend bool operator==(const Pin&, const Pin&) = default;
  };

  // The pack's name: the blob header, the AAD and the record of an installed pack all say it.
  static constexpr std::string_view name = "t3";

  std::string blobBase64;
  Key keyA{};
  Key keyB{};
  std::string version;
  std::string correctionsDigest;
  std::string packDigest;
  Pin pin;

  // keyA XOR keyB, byte by byte; made when asked, never stored.
  std::string key() const;
  // Every entry of the pack, or the first failure: "pack: blob is not base64" (the text must be exactly what
  // the standard encoder writes), then those of PackArchive's open and decodePayload.
  std::expected<PackArchive::Entries, PackArchive::Failure> unpack() const;
};

}  // namespace quv::workflow
