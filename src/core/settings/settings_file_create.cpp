/*
 * Creates a settings file that must not exist yet and writes its whole text, returning the first
 * error from the open or a write.
 */
#include "core/settings/settings_file_create.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quv::settings_file_create {

std::expected<void, files::FileError> create(const std::filesystem::path& file, std::string_view text) {
  if (file.has_parent_path()) (void)files::ensureFolder(file.parent_path(), 0700);
  auto fd = files::openNoFollow(file, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!fd) return std::unexpected(fd.error());
  std::string_view rest = text;
  // write may take only part of the text, so the loop continues with the rest. A result of 0 is
  // reported as EIO instead of being retried without end.
  while (!rest.empty()) {
    const ssize_t wrote = ::write(fd->get(), rest.data(), rest.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int code = wrote < 0 ? errno : EIO;
      return std::unexpected(files::FileError{code, file, "write: " + files::errorText(code)});
    }
    rest.remove_prefix(std::size_t(wrote));
  }
  return {};
}

}  // namespace quv::settings_file_create
