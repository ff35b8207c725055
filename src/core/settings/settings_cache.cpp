#include "core/settings/settings_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace quv {

namespace fs = std::filesystem;

namespace {

double seconds(const struct timespec& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// The text of folder / name, as std::filesystem::path writes it.
std::string inFolder(const std::string& folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path += folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

}  // namespace

SettingsCache::SettingsCache(StampFunction stamp, std::shared_ptr<Clock> clock)
    : stamp_(stamp ? std::move(stamp) : StampFunction(&SettingsCache::fileStamp)), clock_(std::move(clock)) {}

std::optional<SettingsCache::FileStamp> SettingsCache::fileStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size), seconds(st.st_mtim), seconds(st.st_ctim)};
}

std::shared_ptr<const LoadedSettings> SettingsCache::load(const SettingsStack& stack) {
  // The files' path texts, made without std::filesystem::path on this path: a hit should cost little more
  // than the four stat calls.
  std::string projectFile, localFile;
  std::array<const std::string*, 4> files{&stack.user.native(), nullptr, nullptr, nullptr};
  // An untrusted folder's own layers are not read, so it shares the entry of the stack without a folder.
  const bool ownLayers = stack.folderTrusted();
  if (stack.folder && ownLayers) {
    projectFile = inFolder(stack.folder->native(), SettingsStack::projectFileName);
    localFile = inFolder(stack.folder->native(), SettingsStack::localFileName);
    files[1] = &projectFile;
    files[2] = &localFile;
  }
  if (stack.managed) files[3] = &stack.managed->native();
  std::string key;
  key.reserve(3 + [&] {
    std::size_t size = 0;
    for (const std::string* file : files) size += file ? file->size() : 1;
    return size;
  }());
  Stamps stamps;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) key += '\n';
    key += files[i] ? std::string_view(*files[i]) : std::string_view("-");
    if (files[i]) stamps[i] = stamp_(*files[i]);
  }
  {
    std::lock_guard guard(lock);
    if (const auto hit = entries_.find(key); hit != entries_.end() && hit->second.stamps == stamps) {
      return hit->second.settings;
    }
  }
  auto settings = std::make_shared<const LoadedSettings>([&] {
    if (ownLayers) return stack.load();
    // Decided once: the trust file may change between two reads of it.
    SettingsStack withoutFolder = stack;
    withoutFolder.folder.reset();
    return withoutFolder.load();
  }());
  double newest = 0;
  for (const auto& stamp : stamps) {
    if (stamp) newest = std::max({newest, stamp->modified, stamp->changed});
  }
  const double now = std::chrono::duration<double>(clock_->now().time_since_epoch()).count();
  std::lock_guard guard(lock);
  ++reads_;
  if (now - newest >= std::chrono::duration<double>(racyWindow).count()) {
    entries_.insert_or_assign(std::move(key), Entry{std::move(stamps), settings});
  } else {
    entries_.erase(key);
  }
  return settings;
}

void SettingsCache::clear() {
  std::lock_guard guard(lock);
  entries_.clear();
}

std::uint64_t SettingsCache::reads() const {
  std::lock_guard guard(lock);
  return reads_;
}

}  // namespace quv
