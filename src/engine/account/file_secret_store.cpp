/*
 * Maps each name to one file directly inside the folder and refuses a bad name before touching the
 * disk. Failures of the file helpers are passed on unchanged, except that a missing file on
 * reading becomes an empty result.
 */
#include "engine/account/file_secret_store.h"

#include <cerrno>

#include "engine/base/ids.h"
#include "engine/base/text.h"

namespace quv {

bool FileSecretStore::isValidName(std::string_view name) {
  // Refusing a leading dot rules out "." and ".." and also the temporary names that write makes.
  if (name.empty() || name.front() == '.' || !text::isValidUTF8(name)) return false;
  for (const std::string_view character : text::graphemes(name)) {
    if (character != "-" && character != "_" && character != "." && !text::isLetterOrNumber(character)) return false;
  }
  return true;
}

SecretResult<std::filesystem::path> FileSecretStore::path(std::string_view name) const {
  if (!isValidName(name)) return std::unexpected(SecretStoreError::badName(std::string(name)));
  return folder_ / std::string(name);
}

SecretResult<std::optional<std::string>> FileSecretStore::read(std::string_view name) {
  auto file = path(name);
  if (!file) return std::unexpected(file.error());
  auto bytes = files::readRegularFile(*file);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  // Only ENOENT means absent; a permission error, for instance, must reach the caller instead of
  // looking like no secret.
  if (bytes.error().code == ENOENT) return std::optional<std::string>();
  return std::unexpected(bytes.error());
}

SecretResult<void> FileSecretStore::write(std::string_view name, std::string_view bytes) {
  auto file = path(name);
  if (!file) return std::unexpected(file.error());
  if (auto made = files::ensureFolder(folder_, 0700); !made) return std::unexpected(made.error());
  // "token" gives ".token." and a UUID, so two writers of one name do not share a temporary file.
  const std::string tempName = "." + std::string(name) + "." + ids::uuidUpper();
  if (auto written = files::writeAtomicallyVia(*file, tempName, bytes, 0600); !written) {
    return std::unexpected(written.error());
  }
  return {};
}

SecretResult<void> FileSecretStore::remove(std::string_view name) {
  auto file = path(name);
  if (!file) return std::unexpected(file.error());
  if (auto removed = files::removeFile(*file); !removed) return std::unexpected(removed.error());
  return {};
}

// Gives the path whether or not the file exists, and nothing only for a bad name.
std::optional<std::filesystem::path> FileSecretStore::fileOf(std::string_view name) {
  auto file = path(name);
  if (!file) return std::nullopt;
  return std::move(*file);
}

}  // namespace quv
