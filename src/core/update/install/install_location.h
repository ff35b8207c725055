// InstallLocation: the installed copy the updater may replace. An install root (normally ~/.local/opt/quv)
// holds one folder per version, `versions/<v>/` with `VERSION` and `bin/quv`, and the relative links `current`
// (the version that starts) and `previous` (the one before it). The running program is installed when its own
// file is `<root>/versions/<v>/bin/quv` beside a `current` link; anything else (a build tree, a distribution
// package) never replaces itself.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/update/check/update_error.h"

namespace quv {

struct InstallLocation {
  static constexpr std::string_view versionsName = "versions";
  static constexpr std::string_view currentName = "current";
  static constexpr std::string_view previousName = "previous";
  static constexpr std::string_view lockName = ".lock";
  // A new link is made as `<name>.new-<id>` beside the one it replaces, then renamed over it.
  static constexpr std::string_view freshLinkInfix = ".new-";
  // An unfinished version tree, or the one a reinstall traded for the new one: `versions/.incoming-<id>`.
  static constexpr std::string_view incomingPrefix = ".incoming-";
  // A version folder set aside on its way out: `versions/.replaced-<id>`.
  static constexpr std::string_view replacedPrefix = ".replaced-";
  // The app's download folder of an install, `<root>/.work-<id>`.
  static constexpr std::string_view workPrefix = ".work-";
  // The program's file inside a version folder, and the version text beside it.
  static constexpr std::string_view programPath = "bin/quv";
  static constexpr std::string_view versionFileName = "VERSION";

  std::filesystem::path root;
  std::string running;  // the name of the running version's folder

  std::filesystem::path versions() const { return root / versionsName; }
  std::filesystem::path current() const { return root / currentName; }
  std::filesystem::path previous() const { return root / previousName; }
  // What the program is started by after an install: the link, so it names whatever version is current.
  std::filesystem::path launcher() const { return current() / programPath; }

  // The running program's own file as the kernel names it (/proc/self/exe, links resolved).
  static std::filesystem::path runningProgram();
  // The install of `program`, when it is `<root>/versions/<v>/bin/quv` and `<root>/current` is a link.
  static std::expected<InstallLocation, UpdateError> of(const std::filesystem::path& program);
  // `of`, then the gates of a self-update, in this order: the root on a read-only file system; the root or
  // its `versions` folder not owned by `user`, or not writable by this process.
  static std::expected<InstallLocation, UpdateError> writable(const std::filesystem::path& program, uid_t user);
};

}  // namespace quv
