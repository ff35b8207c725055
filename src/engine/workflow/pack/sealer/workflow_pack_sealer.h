// WorkflowPackSealer: turns a pack folder into the record the program carries. The folder holds the sub-folders
// "a/" (files as installed, after corrections), "o/" (the distribution's originals with its
// "distribution-manifest.json"), "i/" (catalog.json, known-issues.json) and "c/" (corrections.json), and
// "pack.json" with the pack's "version" and "distribution" name. Every file of the four sub-folders becomes
// the entry of its path; the digests are computed here and written as "sha256:" and 64 hex digits:
// distributionDigest over the payload of the "o/" entries without the manifest, packDigest over that of the
// "a/" entries, correctionsDigest over c/corrections.json and contentReleaseID over the whole payload.
// Refused, naming the file: a manifest whose "distribution_digest" is not the computed one, a ".json" entry
// that is no JSON, an index file whose records do not decode.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "engine/workflow/pack/pack_archive.h"
#include "engine/workflow/pack/workflow_pack_embedded.h"

namespace quv::workflow::WorkflowPackSealer {

struct Keys {
  WorkflowPackEmbedded::Key key{};
  WorkflowPackEmbedded::Key keyA{};  // keyB is key XOR keyA
  std::array<std::uint8_t, 12> nonce{};
  // All three from the kernel's random source.
  static Keys random();
};

struct Metadata {
  std::string version;
  std::string distribution;
};

// The entries of the folder's four sub-folders and its metadata, or the first fault.
std::expected<std::pair<PackArchive::Entries, Metadata>, std::string> readFolder(const std::filesystem::path& folder);

// Checks the entries and seals them under `keys` into the record.
std::expected<WorkflowPackEmbedded, std::string> seal(const PackArchive::Entries& entries, const Metadata& metadata,
                                                      const Keys& keys);
std::expected<WorkflowPackEmbedded, std::string> sealFolder(const std::filesystem::path& folder, const Keys& keys);

// "sha256:" and the hex digest of the payload of those entries whose names begin with `prefix`, without
// `except`.
std::string payloadDigest(const PackArchive::Entries& entries, std::string_view prefix, std::string_view except = {});

// The C++ source that defines builtInWorkflowPack() as this record.
std::string cppSource(const WorkflowPackEmbedded& record);

}  // namespace quv::workflow::WorkflowPackSealer
