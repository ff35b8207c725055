/*
 * Downloads a release ahead of time and finds it again later, with the folder on disk as the only
 * state between the two. `fill` starts from an empty folder and writes the marker last; `find`
 * accepts a version only with that marker, so a download cut short is never offered.
 * `quitCandidate` applies `find` to each suitable version folder and keeps the highest.
 */
#include "core/update/install/ready_folder.h"

#include <sys/stat.h>

#include "core/settings/quv_strings.h"
#include "core/update/check/release_sign.h"
#include "core/update/check/update_line.h"
#include "core/update/install/update_download.h"
#include "engine/base/files.h"

namespace quv {
namespace {

// lstat does not follow a link in the last part of the path, so a link to a folder is refused.
bool realFolder(const std::filesystem::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::expected<void, UpdateError> filling(const std::filesystem::path& dataFolder, const UpdateSource& source,
                                         const AppVersion& version, const std::vector<std::string>& keys,
                                         std::stop_token stop) {
  const std::filesystem::path folder = ReadyFolder::versionFolder(dataFolder, version);
  if (auto made = files::ensureFolder(folder, 0700); !made) return std::unexpected(UpdateError{made.error().describe()});
  // The signed list is proven before the larger archive is fetched, so a bad list costs no long
  // download.
  auto sums = UpdateDownload::verifiedSums(source, version, folder, keys, stop);
  if (!sums) return std::unexpected(sums.error());
  // The same name must be used for the file on disk, the check against the list and the lookup in
  // `find`; otherwise a finished download would not be found.
  const std::string name = UpdateSource::artifactName(version);
  if (auto got = UpdateDownload::file(source.artifactURL(version), folder / name, stop); !got) {
    return std::unexpected(got.error());
  }
  if (!ReleaseSign::verifyFile(sums->sums, sums->signature, keys, folder / name, name)) {
    return std::unexpected(UpdateError{QuvStrings::t("desktop.update.err.hashMismatch", {}, "ko")});
  }
  // Must stay the last step: from here on `find` takes the folder as complete. The atomic write
  // keeps a half-written marker from appearing.
  if (auto marked = files::writeAtomically(folder / ReadyFolder::markerName, ReadyFolder::marker, 0600); !marked) {
    return std::unexpected(UpdateError{marked.error().describe()});
  }
  return {};
}

}  // namespace

std::optional<DownloadedRelease> ReadyFolder::find(const std::filesystem::path& dataFolder, const AppVersion& version) {
  const std::filesystem::path folder = versionFolder(dataFolder, version);
  // Both levels are tested, because checking the version folder alone would still follow a link
  // standing in for its parent.
  if (!realFolder(ReadyFolder::folder(dataFolder)) || !realFolder(folder)) return std::nullopt;
  const std::string name = UpdateSource::artifactName(version);
  struct stat archive {};
  if (lstat((folder / name).c_str(), &archive) != 0 || !S_ISREG(archive.st_mode)) return std::nullopt;
  auto mark = files::readRegularFile(folder / markerName, 64);
  // The comparison is exact, so even "sig-v1" with a newline after it is refused.
  if (!mark || *mark != marker) return std::nullopt;
  auto sums = files::readRegularFile(folder / UpdateDownload::sumsName);
  auto signature = files::readRegularFile(folder / UpdateDownload::signatureName, 4096);
  if (!sums || !signature) return std::nullopt;
  return DownloadedRelease{version, folder / name, name, std::move(*sums), std::move(*signature)};
}

std::optional<AppVersion> ReadyFolder::quitCandidate(const std::filesystem::path& dataFolder,
                                                     const AppVersion& current) {
  if (!realFolder(folder(dataFolder))) return std::nullopt;
  std::optional<AppVersion> best;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder(dataFolder), error), end; !error && entry != end;
       entry.increment(error)) {
    const auto version = AppVersion::parse(entry->path().filename().string());
    // Cheap tests on the name come first; `find`, which reads files, runs only for versions that
    // could be installed.
    if (!version || !UpdateLine::installable(current, *version) || !(current < *version)) continue;
    if (!find(dataFolder, *version)) continue;
    // If 1.3.0 and 1.4.0 both pass, 1.4.0 wins in either listing order.
    if (!best || *best < *version) best = *version;
  }
  return best;
}

void ReadyFolder::remove(const std::filesystem::path& dataFolder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder(dataFolder), ignored);
}

std::expected<void, UpdateError> ReadyFolder::fill(const std::filesystem::path& dataFolder, const UpdateSource& source,
                                                   const AppVersion& version, const std::vector<std::string>& keys,
                                                   std::stop_token stop) {
  // Clearing everything first leaves at most one version waiting and keeps an old marker from
  // vouching for new files.
  remove(dataFolder);
  if (auto made = files::ensureFolder(folder(dataFolder), 0700); !made) {
    return std::unexpected(UpdateError{made.error().describe()});
  }
  auto filled = filling(dataFolder, source, version, keys, std::move(stop));
  // The partial files go with any error, so the next attempt begins afresh.
  if (!filled) remove(dataFolder);
  return filled;
}

}  // namespace quv
