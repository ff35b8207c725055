// ReadyFolder: a release downloaded ahead of time, waiting for the install in "update-ready" of the data
// folder: one version folder (0700) holding the archive, "sha256sums.txt", "sha256sums.txt.sig" and last the
// marker "verified" ("sig-v1", nothing else). The marker only says the files passed once; the install proves
// them again before it unpacks a byte.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/update/app_version.h"
#include "core/update/check/update_error.h"
#include "core/update/check/update_source.h"
#include "core/update/install/verified_install.h"

namespace quv {

struct ReadyFolder {
  ReadyFolder() = delete;

  static constexpr std::string_view folderName = "update-ready";
  static constexpr std::string_view markerName = "verified";
  static constexpr std::string_view marker = "sig-v1";

  static std::filesystem::path folder(const std::filesystem::path& dataFolder) { return dataFolder / folderName; }
  static std::filesystem::path versionFolder(const std::filesystem::path& dataFolder, const AppVersion& version) {
    return folder(dataFolder) / version.description();
  }

  // The waiting release of `version`: the archive exists and the marker reads exactly "sig-v1"; the list and
  // its signature as kept. Nothing is followed through a link.
  static std::optional<DownloadedRelease> find(const std::filesystem::path& dataFolder, const AppVersion& version);
  // The release to install at quit for the running version `current`: of the version folders, in listing order,
  // those whose name is a version that `current` may install and is lower than, and that `find` takes (its
  // archive under its exact release name, the marker exact); the highest of them, the first listed among equal
  // ones. A ready folder that is missing or cannot be read holds none.
  static std::optional<AppVersion> quitCandidate(const std::filesystem::path& dataFolder, const AppVersion& current);
  // Removes the whole ready folder; a failure is ignored.
  static void remove(const std::filesystem::path& dataFolder);
  // The download ahead of time: the ready folder removed, the version folder made, the checksum list proven,
  // the archive downloaded and checked against it, the marker written last. Any failure removes the whole
  // ready folder again.
  static std::expected<void, UpdateError> fill(const std::filesystem::path& dataFolder, const UpdateSource& source,
                                               const AppVersion& version, const std::vector<std::string>& keys,
                                               std::stop_token stop = {});
};

}  // namespace quv
