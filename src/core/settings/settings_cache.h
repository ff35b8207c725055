// SettingsCache: the effective settings of each settings stack, reused while its four files are unchanged
// on disk. A file's stamp (device, inode, size, modification and status-change times) is its revision: a
// file changed, created, deleted or renamed over by any program reloads at the next load. A result is kept
// only once the newest file is at least racyWindow old, so a write within the file system's time-stamp
// resolution is never missed; the app's own writes clear the cache. Any thread may call it; the files are
// stamped and read outside the lock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/settings/loaded_settings.h"
#include "core/settings/settings_stack.h"
#include "engine/base/clock.h"

namespace quv {

class SettingsCache {
 public:
  struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    double modified = 0;  // seconds since 1970, nanoseconds as the fraction
    double changed = 0;   // status change, the same way
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
  };
  // Takes the file's path text.
  using StampFunction = std::function<std::optional<FileStamp>(const std::string&)>;

  static constexpr std::chrono::seconds racyWindow{2};

  // An empty stamp function takes fileStamp; the clock decides how old the newest file is.
  explicit SettingsCache(StampFunction stamp = {}, std::shared_ptr<Clock> clock = Clock::systemShared());

  // The stack's settings, shared and never changed once made.
  std::shared_ptr<const LoadedSettings> load(const SettingsStack& stack);
  // Drops every entry; reads() is kept.
  void clear();
  // How many loads read the files (misses).
  std::uint64_t reads() const;

  // stat(2) of the path, following links; nothing when it fails.
  static std::optional<FileStamp> fileStamp(const std::string& path);

 private:
  // User, project, local and managed file; nothing for a file the stack does not have.
  using Stamps = std::array<std::optional<FileStamp>, 4>;
  struct Entry {
    Stamps stamps;
    std::shared_ptr<const LoadedSettings> settings;
  };

  const StampFunction stamp_;
  const std::shared_ptr<Clock> clock_;
  mutable std::mutex lock;
  std::map<std::string, Entry, std::less<>> entries_;
  std::uint64_t reads_ = 0;
};

}  // namespace quv
