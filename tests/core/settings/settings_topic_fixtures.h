// Fixtures of the settings topic tests: a folder holding the four settings files, and a secret store in
// memory whose calls can be made to fail.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "core/settings/settings_stack.h"
#include "engine/account/keychain_status.h"
#include "engine/account/secret_store.h"
#include "support/temp_dir.h"

namespace quv::test {

// A user file, a project folder and a managed file, any of which may be left unwritten.
struct SettingsFolder {
  TempDir dir;
  std::filesystem::path userFile() const { return dir.path() / "data" / "settings.json"; }
  std::filesystem::path project() const { return dir.path() / "project"; }
  void user(std::string_view text) const { dir.write("data/settings.json", text); }
  void projectFile(std::string_view text) const { dir.write("project/.quv/config.json", text); }
  void local(std::string_view text) const { dir.write("project/.quv/config.local.json", text); }
  void managed(std::string_view text) const { dir.write("etc/managed-settings.json", text); }
  LoadedSettings load() const {
    return SettingsStack{userFile(), project(), dir.path() / "etc" / "managed-settings.json"}.load();
  }
};

class MemorySecretStore final : public SecretStore {
 public:
  std::map<std::string, std::string, std::less<>> values;
  bool failReads = false;
  bool failWrites = false;

  SecretResult<std::optional<std::string>> read(std::string_view name) override {
    if (failReads) return std::unexpected(SecretStoreError::keychain(keychain_status::locked));
    const auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  SecretResult<void> write(std::string_view name, std::string_view bytes) override {
    if (failWrites) return std::unexpected(SecretStoreError::keychain(keychain_status::locked));
    values.insert_or_assign(std::string(name), std::string(bytes));
    return {};
  }
  SecretResult<void> remove(std::string_view name) override {
    if (failWrites) return std::unexpected(SecretStoreError::keychain(keychain_status::locked));
    values.erase(std::string(name));
    return {};
  }
};

}  // namespace quv::test
