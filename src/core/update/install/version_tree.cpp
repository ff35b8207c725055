/*
 * Creates the entries of one version folder relative to open descriptors instead of full paths.
 * `components` turns an entry's name into the list the writing calls take; each of these has
 * `parent` walk to the entry's folder, then acts on the last component from there. No record of
 * the entries is kept: the file system is the only state. `syncFolders` belongs after the last
 * entry, as later changes to a folder would not be covered.
 */
#include "core/update/install/version_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quv {
namespace {

// O_NOFOLLOW guards only the last component of a path, so openat must be given one component at a
// time.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

int openFolder(int at, const std::string& name, files::UniqueFd& out) {
  out.reset(openat(at, name.c_str(), folderFlags));
  // A link in the way opens as ELOOP or ENOTDIR: either way nothing is followed.
  return out ? 0 : errno;
}

// Walks a duplicate because closedir closes the descriptor it was given, while `fd` is still
// needed for openat and the final fsync. A folder is synced after its subfolders; the first error
// ends the walk and skips the fsync of the folders above.
int syncTree(int fd) {
  const int copy = dup(fd);
  if (copy < 0) return errno;
  DIR* listing = fdopendir(copy);
  if (listing == nullptr) {
    const int error = errno;
    // fdopendir takes over the descriptor only when it succeeds.
    close(copy);
    return error;
  }
  int result = 0;
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || entry->d_type != DT_DIR) continue;
    files::UniqueFd inner;
    if (int error = openFolder(fd, name, inner); error != 0 || (error = syncTree(inner.get())) != 0) {
      result = error;
      break;
    }
  }
  closedir(listing);
  if (result == 0 && fsync(fd) != 0) result = errno;
  return result;
}

}  // namespace

std::optional<std::vector<std::string>> VersionTree::components(std::string_view name) {
  if (name.starts_with('/')) return std::nullopt;
  std::vector<std::string> out;
  std::size_t start = 0;
  // The `<=` gives a last, empty part after a trailing slash, which is dropped: "a/" yields "a",
  // then "" at start 2, and ends at start 3. An empty name yields an empty list, which `folder`
  // takes as the tree itself and the other calls refuse.
  while (start <= name.size()) {
    const std::size_t slash = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") out.emplace_back(part);
    start = slash + 1;
  }
  return out;
}

bool VersionTree::linkStaysInside(const std::vector<std::string>& at, std::string_view target) {
  if (target.empty() || target.starts_with('/') || at.empty()) return false;
  std::size_t climbs = 0;
  bool descended = false;
  std::size_t start = 0;
  while (start <= target.size()) {
    const std::size_t slash = std::min(target.find('/', start), target.size());
    const std::string_view part = target.substr(start, slash - start);
    if (part == "..") {
      // A ".." after a named component may climb out of whatever that component links to.
      if (descended) return false;
      ++climbs;
    } else if (!part.empty() && part != ".") {
      descended = true;
    }
    start = slash + 1;
  }
  // A link at lib/a/x has three components and so may climb two folders: "../../b" passes,
  // "../../../b" does not.
  return climbs <= at.size() - 1;
}

int VersionTree::parent(const std::vector<std::string>& at, bool make, files::UniqueFd& out) {
  if (at.empty()) return EPERM;
  // A duplicate, so that replacing `out` on the way down never closes the caller's root
  // descriptor.
  out.reset(dup(root_));
  if (!out) return errno;
  for (std::size_t i = 0; i + 1 < at.size(); ++i) {
    // EEXIST may also mean a file or a link of that name; opening it as a folder below then fails.
    if (make && mkdirat(out.get(), at[i].c_str(), 0755) != 0 && errno != EEXIST) return errno;
    files::UniqueFd next;
    if (int error = openFolder(out.get(), at[i], next); error != 0) return error;
    out = std::move(next);
  }
  return 0;
}

int VersionTree::folder(const std::vector<std::string>& at) {
  if (at.empty()) return 0;  // the tree itself
  files::UniqueFd holder;
  if (int error = parent(at, true, holder); error != 0) return error;
  if (mkdirat(holder.get(), at.back().c_str(), 0755) != 0 && errno != EEXIST) return errno;
  files::UniqueFd made;
  if (int error = openFolder(holder.get(), at.back(), made); error != 0) return error;
  // The umask may have cut the mode given to mkdirat, and a folder that was already there may have
  // another one.
  return fchmod(made.get(), 0755) == 0 ? 0 : errno;
}

int VersionTree::file(const std::vector<std::string>& at, mode_t mode, files::UniqueFd& out) {
  files::UniqueFd holder;
  if (int error = parent(at, true, holder); error != 0) return error;
  const char* name = at.back().c_str();
  // With O_EXCL an existing file is never opened and overwritten; it is unlinked and made anew, so
  // other hard links to the old file keep their contents.
  constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  out.reset(openat(holder.get(), name, flags, mode));
  if (!out && errno == EEXIST) {
    // A later entry of the same name replaces a file or link; unlinkat refuses a folder.
    if (unlinkat(holder.get(), name, 0) != 0) return errno;
    out.reset(openat(holder.get(), name, flags, mode));
  }
  if (!out) return errno;
  return fchmod(out.get(), mode) == 0 ? 0 : errno;
}

int VersionTree::link(const std::vector<std::string>& at, std::string_view target) {
  if (!linkStaysInside(at, target)) return EPERM;
  files::UniqueFd holder;
  if (int error = parent(at, true, holder); error != 0) return error;
  // symlinkat needs a terminated string, which a string_view does not promise.
  const std::string text(target);
  if (symlinkat(text.c_str(), holder.get(), at.back().c_str()) == 0) return 0;
  if (errno != EEXIST || unlinkat(holder.get(), at.back().c_str(), 0) != 0) return errno;
  return symlinkat(text.c_str(), holder.get(), at.back().c_str()) == 0 ? 0 : errno;
}

int VersionTree::hardLink(const std::vector<std::string>& at, const std::vector<std::string>& existing) {
  files::UniqueFd from;
  // The source's folders are not made: the file must have been extracted before this entry.
  if (int error = parent(existing, false, from); error != 0) return error;
  struct stat info {};
  if (fstatat(from.get(), existing.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISREG(info.st_mode)) return EPERM;
  files::UniqueFd holder;
  if (int error = parent(at, true, holder); error != 0) return error;
  // Unlike `file` and `link`, this replaces nothing: a name already taken gives EEXIST.
  return linkat(from.get(), existing.back().c_str(), holder.get(), at.back().c_str(), 0) == 0 ? 0 : errno;
}

int VersionTree::syncFolders() { return syncTree(root_); }

}  // namespace quv
