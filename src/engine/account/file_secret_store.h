// Secrets as private files in one folder, one file per name: the store used where no Secret Service
// answers. The folder is 0700, every file 0600, and a final symbolic link is never followed.
#pragma once

#include <filesystem>

#include "engine/account/secret_store.h"

namespace quv {

class FileSecretStore final : public SecretStore {
 public:
  explicit FileSecretStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
  const std::filesystem::path& folder() const { return folder_; }

  SecretResult<std::optional<std::string>> read(std::string_view name) override;
  // Writes "." + name + "." + a fresh UUID beside the file and renames it into place, so a reader sees
  // the whole old or the whole new value; the folder is made (with its parents) when missing.
  SecretResult<void> write(std::string_view name, std::string_view bytes) override;
  SecretResult<void> remove(std::string_view name) override;
  std::optional<std::filesystem::path> fileOf(std::string_view name) override;

  // A name is well-formed UTF-8, not empty, does not begin with ".", and every character is a letter or
  // a number of any script or one of "-", "_" and "." (so never "/", NUL, a space or a line break).
  static bool isValidName(std::string_view name);

 private:
  SecretResult<std::filesystem::path> path(std::string_view name) const;

  std::filesystem::path folder_;
};

}  // namespace quv
