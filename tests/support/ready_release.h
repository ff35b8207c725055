// A signed release waiting in the ready folder of a data folder, as the download ahead of time leaves it: the
// archive under its release name, the checksum list, its signature and last the marker. `tamper`: one byte of
// the archive changed after it was signed.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/update/check/update_source.h"
#include "core/update/install/ready_folder.h"
#include "core/update/install/update_download.h"
#include "support/signed_release.h"

namespace quv::test {

inline void writeReadyRelease(const std::filesystem::path& dataFolder, std::string_view version,
                              const ReleaseSigner& signer, bool tamper = false) {
  const AppVersion v = *AppVersion::parse(version);
  const std::string name = UpdateSource::artifactName(v);
  std::string archive = packRelease(releaseTree(version));
  const SignedFiles files = signer.sign(name, archive);
  if (tamper) archive[archive.size() / 2] ^= 1;
  const std::filesystem::path folder = ReadyFolder::versionFolder(dataFolder, v);
  std::filesystem::create_directories(folder);
  auto put = [&folder](std::string_view file, std::string_view bytes) {
    std::ofstream(folder / file, std::ios::binary) << bytes;
  };
  put(name, archive);
  put(UpdateDownload::sumsName, files.sums);
  put(UpdateDownload::signatureName, files.signature);
  put(ReadyFolder::markerName, ReadyFolder::marker);
}

}  // namespace quv::test
