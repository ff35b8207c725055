// Editing the user's model rows from the models page: adding (with its key), replacing and removing a row,
// each followed by the model list's rebuild and the settings-changed steps.
#include "app/model/account/account_models.h"
#include "app/model/account/texts/account_texts.h"
#include "app/model/app_model.h"

namespace quv::app {

std::optional<std::string> AccountModels::addModel(const UserModelRow& row, const std::optional<std::string>& key) {
  const AppSettingsFile& file = *model_.state().settingsFile;
  if (key && !key->empty()) {
    // Stored for the row's address, so every row of that endpoint finds it.
    if (auto stored = providerKeys().store(*key, row.address()); !stored) {
      return std::string(account_texts::rowSaveFailed) + describe(stored.error());
    }
  }
  if (auto saved = file.save(row); !saved) {
    return std::string(account_texts::rowSaveFailed) + saved.error().describe();
  }
  rebuildModels(false);
  model_.settingsChanged();
  if (model_.state().selectedID->has_value() && !model_.isRunning()) model_.setModel(row.id);
  return std::nullopt;
}

std::optional<std::string> AccountModels::replaceModel(const UserModelRow& row) {
  if (auto replaced = model_.state().settingsFile->replace(row); !replaced) {
    return std::string(account_texts::rowSaveFailed) + replaced.error().describe();
  }
  // A changed address or model is measured again; what detection found about vision stays.
  detectedWindows.erase(row.id);
  rebuildModels(false);
  model_.settingsChanged();
  return std::nullopt;
}

void AccountModels::removeModel(const std::string& id) {
  if (auto removed = model_.state().settingsFile->removeModel(id); !removed) {
    setNotice(std::string(account_texts::rowRemoveFailed) + removed.error().describe());
  }
  rebuildModels(false);
  model_.settingsChanged();
}

}  // namespace quv::app
