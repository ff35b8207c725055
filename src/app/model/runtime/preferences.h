// Preferences: the one store of the app's "quv.*" keys (the core's UserDefaults, in "user-defaults.json" of the
// data folder), on the main thread, telling watchers which key changed. A write that leaves the stored value
// as it was is not signalled.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/settings/user_defaults.h"

namespace quv::app {

class Preferences : public QObject {
  Q_OBJECT
 public:
  explicit Preferences(std::shared_ptr<UserDefaults> store, QObject* parent = nullptr);
  // The file store in `dataRoot`.
  static std::unique_ptr<Preferences> inFolder(const std::filesystem::path& dataRoot);

  // For reading through the core's typed accessors (text, boolean, number).
  const UserDefaults& store() const { return *store_; }
  // For the core's start-up migrations, which write the store themselves; watchers are not told.
  UserDefaults& storeForMigration() { return *store_; }
  std::optional<JSONValue> value(std::string_view key) const { return store_->value(key); }

  void setValue(std::string_view key, JSONValue value);
  void remove(std::string_view key);
  void setText(std::string_view key, std::string value) { setValue(key, JSONValue(std::move(value))); }
  void setBoolean(std::string_view key, bool value) { setValue(key, JSONValue(value)); }
  void setNumber(std::string_view key, double value) { setValue(key, JSONValue(value)); }

 signals:
  void changed(const QString& key);

 private:
  std::shared_ptr<UserDefaults> store_;
};

}  // namespace quv::app
