// UserDefaults: the app's small preferences (texts, truth values and numbers by key, the "quv.*" keys), in
// memory for tests or in one JSON file in the app's data folder. The app's preferences service wraps the
// file store for change signals.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/files.h"
#include "engine/json/json_value.h"

namespace quv {

class UserDefaults {
 public:
  virtual ~UserDefaults() = default;

  // The stored value of a key, whatever its kind.
  virtual std::optional<JSONValue> value(std::string_view key) const = 0;
  virtual void setValue(std::string_view key, JSONValue value) = 0;
  virtual void remove(std::string_view key) = 0;

  // A stored value of another kind reads as nothing.
  std::optional<std::string> text(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;
  void setText(std::string_view key, std::string value) { setValue(key, JSONValue(std::move(value))); }
  void setBoolean(std::string_view key, bool value) { setValue(key, JSONValue(value)); }
  void setNumber(std::string_view key, double value) { setValue(key, JSONValue(value)); }
};

class MemoryDefaults final : public UserDefaults {
 public:
  std::optional<JSONValue> value(std::string_view key) const override;
  void setValue(std::string_view key, JSONValue value) override;
  void remove(std::string_view key) override;

 private:
  mutable std::mutex lock;
  JSONObject values_;
};

// The store in "user-defaults.json" of a folder: one JSON object, mode 0600, replaced whole on every change.
// Every change reads the file afresh under the file's lock (this process's threads and other processes take
// turns), so no change of another writer is lost. A file that is missing, unreadable or not an object reads
// as empty; a failed write keeps the old file and shows in lastError().
class FileDefaults final : public UserDefaults {
 public:
  static constexpr std::string_view fileName = "user-defaults.json";

  explicit FileDefaults(std::filesystem::path folder);
  const std::filesystem::path& path() const { return path_; }

  std::optional<JSONValue> value(std::string_view key) const override;
  void setValue(std::string_view key, JSONValue value) override;
  void remove(std::string_view key) override;

  // The last write failure, if any (a change that could not be saved).
  std::optional<files::FileError> lastError() const;

 private:
  JSONObject read() const;
  void change(std::string_view key, std::optional<JSONValue> value);

  std::filesystem::path path_;
  mutable std::mutex lock;
  std::optional<files::FileError> lastError_;
};

}  // namespace quv
