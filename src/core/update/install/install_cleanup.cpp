/*
 * Clears the leftovers of an install in two passes, first over the root and then over `versions`,
 * all under the install's lock. The lock keeps `current` and `previous` from being switched by an
 * install between reading them and pruning. Single removals may fail or be refused without
 * stopping the rest.
 */
#include "core/update/install/install_cleanup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "core/update/install/folder_locks.h"
#include "core/update/install/running_version.h"

namespace quv {
namespace {

// The version folder a link of the root names ("versions/<v>"), or "".
std::string versionOf(const std::filesystem::path& link) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(link, error);
  // Only the relative form counts: "versions/1.4.0" gives "1.4.0", while an absolute target or a
  // deeper path gives "".
  if (error || target.parent_path() != InstallLocation::versionsName) return {};
  return target.filename().string();
}

bool startsWith(const std::string& name, std::string_view prefix) { return name.rfind(prefix, 0) == 0; }

// The entries of a folder, read before any of them goes.
std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> entries;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    // Collected first because removing entries while a directory is being iterated leaves it
    // unspecified what the iterator still returns.
    entries.push_back(entry->path());
  }
  return entries;
}

void removeAll(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

bool cleanUpInstall(const InstallLocation& location) {
  const std::filesystem::path lockPath = location.root / InstallLocation::lockName;
  const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock < 0) return false;
  // Does not wait: when the lock is taken, the clean-up is simply left to a later start.
  if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock);
    return false;
  }
  const std::string infix(InstallLocation::freshLinkInfix);
  const std::string current(InstallLocation::currentName);
  const std::string previous(InstallLocation::previousName);
  for (const std::filesystem::path& entry : entriesOf(location.root)) {
    const std::string name = entry.filename().string();
    if (startsWith(name, InstallLocation::workPrefix)) {
      (void)folder_locks::removeUnlessHeld(entry);
    } else if (startsWith(name, current + infix) || startsWith(name, previous + infix)) {
      // These are links, and remove_all takes away the link itself, not the version it points to.
      // The infix keeps the live `current` and `previous` from matching.
      removeAll(entry);
    }
  }
  // With `current` on 1.4.0, `previous` on 1.3.0 and 1.3.0 running, 1.2.0 is offered for removal.
  // A link that cannot be read adds "", which matches no entry.
  const std::set<std::string> kept = {versionOf(location.current()), versionOf(location.previous()),
                                      location.running};
  for (const std::filesystem::path& entry : entriesOf(location.versions())) {
    const std::string name = entry.filename().string();
    if (!kept.contains(name)) (void)running_version::removeUnlessUsed(location.versions(), name);
  }
  flock(lock, LOCK_UN);
  ::close(lock);
  return true;
}

}  // namespace quv
