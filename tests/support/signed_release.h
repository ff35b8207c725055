// Signed releases for the updater's tests: a tree packed as a gzip tar by libarchive's own writer (hostile
// entries included: any name, links anywhere, hard links, devices, FIFOs, set-user bits), its checksum list
// written by the sha256sum command and signed by `openssl dgst -sha256 -sign` with a P-256 key made for the
// signer.
//
//   ReleaseSigner signer;
//   std::string archive = packRelease(releaseTree("1.5.0"));
//   SignedFiles files = signer.sign("quv-linux_1.5.0_x86_64.tar.gz", archive);
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace quv::test {

struct ArchiveEntry {
  enum class Kind { file, folder, link, hardLink, fifo, device };
  std::string name;
  Kind kind = Kind::file;
  std::string content;  // a file's bytes; a link's or hard link's target
  mode_t mode = 0644;

  static ArchiveEntry file(std::string name, std::string content, mode_t mode = 0644) {
    return {std::move(name), Kind::file, std::move(content), mode};
  }
  static ArchiveEntry folder(std::string name) { return {std::move(name), Kind::folder, {}, 0755}; }
  static ArchiveEntry link(std::string name, std::string target) {
    return {std::move(name), Kind::link, std::move(target), 0777};
  }
  static ArchiveEntry hardLink(std::string name, std::string target) {
    return {std::move(name), Kind::hardLink, std::move(target), 0644};
  }
};

// The entries of a good release: VERSION, bin/quv (an executable shell script), bin/quv-update-helper and a
// library with its version link.
std::vector<ArchiveEntry> releaseTree(std::string_view version);
// The entries as a gzip-compressed tar (pax), in order.
std::string packRelease(const std::vector<ArchiveEntry>& entries);

// A checksum list with its signature.
struct SignedFiles {
  std::string sums;
  std::string signature;  // base64 of the DER signature, with a line break
};

class ReleaseSigner {
 public:
  ReleaseSigner();
  // The base64 DER SubjectPublicKeyInfo of the key.
  const std::string& publicKey() const { return publicKey_; }
  // sha256sum's list of the named files, signed.
  SignedFiles sign(const std::vector<std::pair<std::string, std::string>>& files) const;
  SignedFiles sign(const std::string& name, std::string_view content) const { return sign({{name, std::string(content)}}); }
  // The signature text of exact bytes.
  std::string signature(std::string_view bytes) const;

 private:
  TempDir dir_;
  std::string publicKey_;
};

}  // namespace quv::test
