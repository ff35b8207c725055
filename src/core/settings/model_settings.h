// The user's own model rows and their keys: the rows read from a settings file's "models" list with every
// fault met (the edits are AppSettingsFile's), ProviderKeys, which finds a row's API key (environment
// variable, then the secret store, then the settings file) and says where it comes from, and
// ProviderGroup, the rows of one endpoint as the models page lists them, with the row the add-provider
// sheet saves.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/account/secret_store.h"
#include "engine/proc/process_spawn.h"
#include "engine/providers/provider_preset.h"
#include "engine/providers/quv_models.h"
#include "engine/providers/user_model_row.h"

namespace quv {

// What AppSettingsFile::userModels gives.
struct UserModelList {
  std::vector<UserModelRow> rows;     // in file order, the first of each id
  std::vector<std::string> problems;  // the load error, a "models" that is no list, each bad or repeated item
  friend bool operator==(const UserModelList&, const UserModelList&) = default;
};

namespace model_settings {
// The problem (and not-a-list error) of a "models" member that is neither a list nor null.
inline constexpr std::string_view notAList = "settings.json: \"models\" must be a list";
}  // namespace model_settings

class ProviderKeys {
 public:
  // No key for a row that needs one.
  struct Missing {
    std::string model;
    std::optional<std::string> variable;
    std::string describe() const;
    friend bool operator==(const Missing&, const Missing&) = default;
  };

  ProviderKeys(std::shared_ptr<SecretStore> store, Environment environment)
      : store_(std::move(store)), environment_(std::move(environment)) {}

  // The row's key variable when set and not empty, else the stored key of its address, else its own
  // "key" (even empty); nothing for an "ollama" row without any; else Missing.
  std::expected<std::optional<std::string>, Missing> key(const UserModelRow& row) const;
  // The key stored for the address; a failing store, no entry, bytes that are not UTF-8 and an empty text
  // all give nothing.
  std::optional<std::string> stored(std::string_view address) const;
  // Stores the key as given for the address; the store's failure is passed on.
  SecretResult<void> store(std::string_view key, std::string_view address) const;
  SecretResult<void> forget(std::string_view address) const;
  // Where key() finds the row's key: "환경 변수 <name>", "키링", "설정 파일", "필요 없음" or "없음".
  std::string label(const UserModelRow& row) const;

 private:
  // The key variable's value when the environment holds a non-empty one.
  std::optional<std::string> fromEnvironment(const UserModelRow& row) const;

  std::shared_ptr<SecretStore> store_;
  Environment environment_;
};

struct ProviderGroup {
  std::string baseURL;  // the first row's address, as written
  std::string wireProtocol;
  std::vector<UserModelRow> rows;

  // The trimmed address, a space and the wire protocol.
  std::string id() const;

  // The rows by endpoint (trimmed address and wire protocol), groups in the order of their first rows.
  static std::vector<ProviderGroup> groups(const std::vector<UserModelRow>& rows);
  // The row the add-provider sheet saves for the model `id` at `baseURL`: the key variable of a row at
  // that address (else the preset's), the per-model fields of the row with that id (else the probe's).
  static UserModelRow newRow(const std::string& id, const ProviderPreset& preset, std::string_view baseURL,
                             const std::optional<DiscoveredModel>& discovered,
                             const std::vector<UserModelRow>& existing);

  friend bool operator==(const ProviderGroup&, const ProviderGroup&) = default;
};

}  // namespace quv
