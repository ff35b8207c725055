/*
 * Tries the repository folder's write lock once and, while it is held, deletes temporary files
 * left in chosen folders. The wider sweeps narrow down to the single-folder one: a plan gives its
 * written paths, the paths give distinct folders, and each folder is listed and cleaned on its
 * own. A sweep reports nothing to its caller; a folder it cannot open or list is passed over.
 */
#include "engine/workflow/init/init_write_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "engine/workflow/init/bootstrap_files.h"
#include "engine/workflow/init/init_files.h"

namespace quv::workflow::WorkflowInit {
namespace {

// The overlap of two prefixes does no harm: ".quv-bootstrap-restore-" plus a UUID also starts with
// ".quv-bootstrap-", but what is left is then 44 characters long and fails the length test of 36.
constexpr std::array<std::string_view, 4> kPrefixes = {".quv-bootstrap-restore-", ".quv-bootstrap-", ".quv-init-",
                                                       ".quv-record-"};

// Wants 32 digits or capitals A to F with hyphens at offsets 8, 13, 18 and 23; a lower-case letter
// fails, so such a name is kept.
bool isUpperUUID(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// The folder below `dir`, every piece opened without following a link; an invalid descriptor when it is not there.
files::UniqueFd openBelow(const std::filesystem::path& dir, std::string_view folder) {
  // There is no O_NOFOLLOW here, so the repository path may itself be a link.
  files::UniqueFd at(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!at || folder.empty()) return at;
  for (std::string_view piece : pathPieces(folder)) {
    // Refusing ".." keeps the walk from climbing above `dir`.
    if (piece.empty() || piece == "." || piece == "..") return {};
    at = WorkflowBootstrap::openFolderAt(at.get(), std::string(piece));
    if (!at) return {};
  }
  return at;
}

}  // namespace

bool isLeftover(std::string_view name) {
  for (std::string_view prefix : kPrefixes) {
    if (name.starts_with(prefix) && isUpperUUID(name.substr(prefix.size()))) return true;
  }
  return false;
}

WriteLock::WriteLock(const std::filesystem::path& dir) : dir_(dir), lock_(dir, files::FolderLock::Wait::tryOnly) {}

void WriteLock::sweep(std::string_view folder) const {
  if (!held()) return;
  files::UniqueFd at = openBelow(dir_, folder);
  if (!at) return;
  // fdopendir takes over its descriptor and closedir closes it, so the listing gets a duplicate
  // and `at` stays open for the stat, unlink and fsync calls below.
  const int listing = ::dup(at.get());
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  // Names are collected first and removed after the listing is closed, so the folder does not
  // change under readdir.
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(entries)) {
    if (isLeftover(entry->d_name)) found.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  for (const std::string& name : found) {
    struct stat st{};
    // The entry itself is examined, not what a link points to: a link or folder with a matching
    // name stays.
    if (::fstatat(at.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      ::unlinkat(at.get(), name.c_str(), 0);
    }
  }
  if (!found.empty()) ::fsync(at.get());
}

void WriteLock::sweep(const std::vector<std::string>& folders) const {
  for (const std::string& folder : folders) sweep(folder);
}

void WriteLock::sweep(const Plan& plan) const {
  std::vector<std::string> paths;
  for (const Item& item : plan.items) {
    if (writes(item.action)) paths.push_back(item.path);
  }
  sweep(foldersOf(paths));
}

std::vector<std::string> foldersOf(const std::vector<std::string>& paths) {
  std::vector<std::string> folders;
  for (const std::string& path : paths) {
    const std::size_t slash = path.rfind('/');
    // "a/b/c.txt" gives "a/b" and "c.txt" gives "".
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
  }
  return folders;
}

}  // namespace quv::workflow::WorkflowInit
