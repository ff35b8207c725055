// verifiedInstall: puts a downloaded release archive into the install as a new version, proving it on the way.
// The checksum list must verify against the caller's keys and list the archive; the archive is opened once, its
// bytes are hashed and compared with the listed digest before anything is unpacked (nothing unsigned reaches the
// disk), and hashed again, to the file's end, as libarchive reads them while the entries are written into a
// fresh `versions/.incoming-<id>` folder. Only when that digest equals the listed one too, `bin/quv` is an
// executable and `VERSION` names the version does the folder become `versions/<v>`, `current` move to it and
// `previous` to what `current` named. Everything runs under an exclusive lock on `<root>/.lock`; a failure leaves `current`,
// `previous` and the other versions as they were and removes the incoming folder.
//
// Entries stay inside: no absolute names, no "..", no writing through a link (every folder on the way is
// opened without following links, from a descriptor of the incoming folder), links only to places inside the
// version folder, hard links only to regular files extracted before; devices, FIFOs and sockets are refused.
// Owners and modes are not taken over: folders get 0755, files 0755 when the archive marks them executable and
// 0644 otherwise (so set-user and set-group bits never arrive).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/update/app_version.h"
#include "core/update/check/update_error.h"
#include "core/update/install/install_location.h"

namespace quv {

// The files of one release as downloaded.
struct DownloadedRelease {
  AppVersion version;
  std::filesystem::path archive;  // the release archive
  std::string archiveName;        // its name in the checksum list
  std::string sums;               // the exact bytes of "sha256sums.txt"
  std::string signature;          // the text of "sha256sums.txt.sig"
};

// What the caller hears while it runs, on the thread that runs it.
struct InstallHooks {
  // The checksum list verified and lists the archive: the unpacking starts.
  std::function<void()> verified;
  // A seam for tests: after each entry was written, with the entry's name and the incoming folder's path.
  std::function<void(std::string_view entry, const std::filesystem::path& incoming)> afterEntry;
  // Each step of the move into place, as it is done: "extracted" (the tree is complete and proven; the
  // swap begins), "renamed" (it is versions/<v>), "link made" (the new `current` link waits under a fresh
  // name) and "swapped" (`current` names it).
  std::function<void(std::string_view step)> step;
};

// The new version folder, or why nothing changed. `stop` is looked at before each entry.
std::expected<std::filesystem::path, UpdateError> verifiedInstall(const InstallLocation& location,
                                                                  const DownloadedRelease& release,
                                                                  const std::vector<std::string>& keys,
                                                                  std::stop_token stop = {},
                                                                  const InstallHooks& hooks = {});

}  // namespace quv
