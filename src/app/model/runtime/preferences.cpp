/*
 * Main-thread writes to the store, each compared with the stored value first and signalled after
 * the store has changed, so watchers read the new state.
 */
#include "app/model/runtime/preferences.h"

#include <utility>

#include "app/model/runtime/main_thread.h"

namespace quv::app {

Preferences::Preferences(std::shared_ptr<UserDefaults> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {}

std::unique_ptr<Preferences> Preferences::inFolder(const std::filesystem::path& dataRoot) {
  return std::make_unique<Preferences>(std::make_shared<FileDefaults>(dataRoot));
}

void Preferences::setValue(std::string_view key, JSONValue value) {
  QUV_REQUIRE_MAIN_THREAD();
  // An absent key equals no value, so writing false to a key never set is stored and signalled.
  if (store_->value(key) == value) return;
  store_->setValue(key, std::move(value));
  emit changed(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
}

void Preferences::remove(std::string_view key) {
  QUV_REQUIRE_MAIN_THREAD();
  if (!store_->value(key)) return;
  store_->remove(key);
  emit changed(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
}

}  // namespace quv::app
