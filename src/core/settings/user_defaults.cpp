/*
 * Gives typed access to preferences kept by key, over a map in memory or a JSON file. The typed
 * getters go through the virtual value(), so both stores share their kind checks. The file store
 * caches nothing: a lookup parses the file again, and both kinds of change run through change().
 */
#include "core/settings/user_defaults.h"

#include <utility>

#include "core/settings/data_file_lock.h"

namespace quv {

std::optional<std::string> UserDefaults::text(std::string_view key) const {
  auto stored = value(key);
  return stored ? stored->stringValue() : std::nullopt;
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
  auto stored = value(key);
  if (!stored || !stored->isBool()) return std::nullopt;
  return *stored->asBool();
}

std::optional<double> UserDefaults::number(std::string_view key) const {
  auto stored = value(key);
  if (!stored || !stored->isNumber()) return std::nullopt;
  return *stored->asNumber();
}

std::optional<JSONValue> MemoryDefaults::value(std::string_view key) const {
  std::lock_guard g(lock);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void MemoryDefaults::setValue(std::string_view key, JSONValue value) {
  std::lock_guard g(lock);
  values_.insert_or_assign(std::string(key), std::move(value));
}

void MemoryDefaults::remove(std::string_view key) {
  std::lock_guard g(lock);
  if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

FileDefaults::FileDefaults(std::filesystem::path folder) : path_(std::move(folder) / fileName) {}

JSONObject FileDefaults::read() const {
  auto bytes = files::readRegularFile(path_);
  if (!bytes) return {};
  auto parsed = JSONValue::parse(*bytes);
  if (!parsed || !parsed->isObject()) return {};
  // Moving out is fine because the parsed value is local; value() moves its one member out in the
  // same way.
  return std::move(*parsed->asObject());
}

std::optional<JSONValue> FileDefaults::value(std::string_view key) const {
  JSONObject values = read();
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return std::move(it->second);
}

void FileDefaults::setValue(std::string_view key, JSONValue value) { change(key, std::move(value)); }

void FileDefaults::remove(std::string_view key) { change(key, std::nullopt); }

// A value stores the key, nullopt removes it. Failures are not returned; they are left in
// lastError_.
void FileDefaults::change(std::string_view key, std::optional<JSONValue> value) {
  if (auto made = ensureDataFolder(path_.parent_path()); !made) {
    std::lock_guard g(lock);
    lastError_ = made.error();
    return;
  }
  // Held from the read to the write, since another writer's change landing between the two would
  // be overwritten.
  DataFileLock turn(path_);
  JSONObject values = read();
  if (value) {
    values.insert_or_assign(std::string(key), std::move(*value));
  } else {
    auto it = values.find(key);
    // Removing an absent key leaves the file untouched, and does not create one.
    if (it == values.end()) return;
    values.erase(it);
  }
  std::string bytes;
  if (!JSONValue(std::move(values)).appendPrettyJSON(bytes)) {
    std::lock_guard g(lock);
    lastError_ = files::FileError{EINVAL, path_, "encode: a number that JSON cannot hold"};
    return;
  }
  bytes.push_back('\n');
  auto written = files::writeAtomically(path_, bytes, 0600);
  std::lock_guard g(lock);
  // A successful write does not clear an earlier error.
  if (!written) lastError_ = written.error();
}

std::optional<files::FileError> FileDefaults::lastError() const {
  std::lock_guard g(lock);
  return lastError_;
}

}  // namespace quv
