/*
 * Works on files by name inside folders held open as descriptors, and looks at whole paths where
 * only a test is needed. createFileAt writes a complete file under one name and installAt then can
 * give it another in the same folder. readSealFile splits its path with pieces and goes down one
 * openFolderAt at a time, while lstat and symlinkInPath examine paths without opening anything.
 */
#include "engine/workflow/init/bootstrap_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <system_error>
#include <vector>

namespace quv::workflow::WorkflowBootstrap {
namespace {

std::vector<std::string> pieces(std::string_view relative) {
  std::vector<std::string> out;
  for (std::string_view rest = relative; !rest.empty();) {
    const std::size_t slash = rest.find('/');
    // Empty pieces are dropped, so "a//b/" gives "a" and "b".
    if (slash != 0) out.emplace_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return out;
}

}  // namespace

std::optional<std::filesystem::file_type> lstat(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  if (error || status.type() == std::filesystem::file_type::not_found ||
      status.type() == std::filesystem::file_type::none) {
    return std::nullopt;
  }
  return status.type();
}

bool symlinkInPath(const std::filesystem::path& dir, std::string_view relative) {
  std::vector<std::string> parts = pieces(relative);
  if (!parts.empty()) parts.pop_back();
  std::filesystem::path walked = dir;
  for (const std::string& part : parts) {
    walked /= part;
    // A missing folder gives nothing, which does not equal symlink, so the walk goes on. `dir`
    // itself is not tested.
    if (lstat(walked) == std::filesystem::file_type::symlink) return true;
  }
  return false;
}

files::UniqueFd openFolderAt(int parent, const std::filesystem::path& name) {
  return files::UniqueFd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

int createFileAt(int folder, const std::string& name, std::string_view bytes, mode_t mode) {
  files::UniqueFd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return errno;
  // The umask cuts openat's mode (0644 under 077 is created as 0600), so fchmod sets it again.
  // release() gives the descriptor up to close, so the destructor does not close it a second time.
  if (::fchmod(fd.get(), mode) != 0 || !files::writeAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 ||
      ::close(fd.release()) != 0) {
    // Saved first, because unlinkat can overwrite errno.
    const int error = errno;
    ::unlinkat(folder, name.c_str(), 0);
    return error;
  }
  return 0;
}

int installAt(int folder, const std::string& from, const std::string& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // linkat fails with EEXIST when `to` is there, so this way replaces nothing either.
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return errno;
  ::unlinkat(folder, from.c_str(), 0);
  return 0;
}

std::optional<std::string> readSealFile(const std::filesystem::path& dir, std::string_view relative) {
  std::vector<std::string> parts = pieces(relative);
  if (parts.empty()) return std::nullopt;
  const std::string name = parts.back();
  parts.pop_back();
  files::UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (const std::string& part : parts) {
    if (!folder) return std::nullopt;
    // openFolderAt runs on the current descriptor before the assignment replaces it.
    folder = openFolderAt(folder.get(), part);
  }
  if (!folder) return std::nullopt;
  std::string bytes;
  if (files::readRegularFileAt(folder.get(), name.c_str(), bytes, kSealFileMax) != 0) return std::nullopt;
  return bytes;
}

}  // namespace quv::workflow::WorkflowBootstrap
