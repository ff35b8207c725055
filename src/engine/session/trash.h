// Moving files and folders to the user's trash the freedesktop way: <trash>/files/<name> holds the item
// and <trash>/info/<name>.trashinfo records where it came from and when, so a file manager can restore it.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/base/files.h"

namespace quv {

class Trash {
 public:
  // A trash rooted at `root` (the folder that holds files/ and info/).
  explicit Trash(std::filesystem::path root) : root_(std::move(root)) {}
  // The home trash: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when XDG_DATA_HOME is unset or not
  // absolute.
  static Trash home();

  const std::filesystem::path& root() const { return root_; }

  // Moves `item` (a file or folder, not followed when it is a link; a relative path counts from the
  // working folder) into the trash under a name that does not collide with anything already there, and
  // answers the new path. The item must be on the trash's file system; across file systems it fails with
  // EXDEV and nothing is moved.
  std::expected<std::filesystem::path, files::FileError> put(const std::filesystem::path& item,
                                                             WallTime now = Clock::system().now()) const;

  // `put` as a session store's discard operation.
  std::function<std::expected<void, files::FileError>(const std::filesystem::path&)> discarder() const;

  // The Path= value: every byte but unreserved ASCII and "/" written as %XX.
  static std::string encodePath(std::string_view path);
  // The DeletionDate= value: local time, "YYYY-MM-DDThh:mm:ss".
  static std::string deletionDate(WallTime t);

 private:
  std::filesystem::path root_;
};

}  // namespace quv
