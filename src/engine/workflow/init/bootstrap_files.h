// The file-system tests the Bootstrap Gate and the seal writer share. None follows a final symbolic link.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "engine/base/files.h"

namespace quv::workflow::WorkflowBootstrap {

// The most a seal file may hold; a larger one is unreadable.
inline constexpr std::size_t kSealFileMax = 1u << 20;

// The type of whatever is at the path, the final component not followed; nothing when nothing is there or
// the path cannot be examined.
std::optional<std::filesystem::file_type> lstat(const std::filesystem::path& path);

// Whether a folder on the way from `dir` to the relative path `relative` (its last piece left out) is a
// symbolic link.
bool symlinkInPath(const std::filesystem::path& dir, std::string_view relative);

// The folder `name` under the folder open at `parent` (AT_FDCWD for a path), opened without following a
// link, read-only; an invalid descriptor with errno set when it is no folder.
files::UniqueFd openFolderAt(int parent, const std::filesystem::path& name);

// A new file `name` in the folder open at `folder` holding `bytes`, exactly `mode` whatever the umask, on the
// disk before it returns (a failed one is removed again): 0 or the error number.
int createFileAt(int folder, const std::string& name, std::string_view bytes, mode_t mode);

// Gives the file `from` the new name `to` in the folder open at `folder`, never replacing anything there:
// renameat2 with RENAME_NOREPLACE, or a hard link and the removal of the old name where the file system
// refuses that flag. 0, EEXIST when `to` is there, or another error number.
int installAt(int folder, const std::string& from, const std::string& to);

// The bytes of the regular file at `relative` below `dir`, every folder on the way opened without
// following a link, at most kSealFileMax bytes; nothing when anything on the way is not what it must be.
std::optional<std::string> readSealFile(const std::filesystem::path& dir, std::string_view relative);

}  // namespace quv::workflow::WorkflowBootstrap
