// One small interface for every secret the system keeps: a named byte string. The stores know nothing
// of what the names mean; a value is any bytes, the empty string included.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/base/files.h"

namespace quv {

// What the secret stores refuse or the Secret Service reports. `keychain` carries a status code from
// the list in keychain_status.h; `badName` the name the file store refused.
struct SecretStoreError {
  enum class Kind { keychain, badName };
  Kind kind = Kind::keychain;
  std::int32_t status = 0;
  std::string name;

  static SecretStoreError keychain(std::int32_t status) { return {Kind::keychain, status, {}}; }
  static SecretStoreError badName(std::string name) { return {Kind::badName, 0, std::move(name)}; }
  bool operator==(const SecretStoreError&) const = default;
  // The case and its payload, as a log line shows it: "keychain(-1002)", "badName(a/b)".
  std::string describe() const;
};

// A store's failure: its own refusals, or what the file system said (the file store).
using SecretError = std::variant<SecretStoreError, files::FileError>;
std::string describe(const SecretError& error);

template <class T>
using SecretResult = std::expected<T, SecretError>;

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The bytes stored under the name; nothing when the name is absent (which is no error).
  virtual SecretResult<std::optional<std::string>> read(std::string_view name) = 0;
  // Stores the bytes, replacing any earlier value.
  virtual SecretResult<void> write(std::string_view name, std::string_view bytes) = 0;
  // A write the user did not ask for: as write(), but it never brings up anything the user must answer. Where
  // the store would first have to make or unlock its keyring (which asks for a password), it stores nothing
  // and fails (keychain noSuchObject or locked). A store without a keyring writes as write() does.
  virtual SecretResult<void> writeUnprompted(std::string_view name, std::string_view bytes) {
    return write(name, bytes);
  }
  // Removes the name; removing an absent name succeeds.
  virtual SecretResult<void> remove(std::string_view name) = 0;
  // The file that holds the name's value, for a store that keeps its secrets in files; none for a keyring.
  virtual std::optional<std::filesystem::path> fileOf(std::string_view /*name*/) { return std::nullopt; }
};

}  // namespace quv
