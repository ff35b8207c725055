#include "core/settings/settings_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>

namespace quv {

namespace fs = std::filesystem;

namespace {

double seconds(const struct timespec& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

}  // namespace

SettingsCache::SettingsCache(StampFunction stamp, std::shared_ptr<Clock> clock)
    : stamp_(stamp ? std::move(stamp) : StampFunction(&SettingsCache::fileStamp)), clock_(std::move(clock)) {}

std::optional<SettingsCache::FileStamp> SettingsCache::fileStamp(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size), seconds(st.st_mtim), seconds(st.st_ctim)};
}

std::shared_ptr<const LoadedSettings> SettingsCache::load(const SettingsStack& stack) {
  const std::array<std::optional<fs::path>, 4> files{stack.user, stack.projectFile(), stack.localFile(),
                                                     stack.managed};
  std::string key;
  std::vector<std::optional<FileStamp>> stamps;
  stamps.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) key += '\n';
    key += files[i] ? files[i]->native() : std::string("-");
    stamps.push_back(files[i] ? stamp_(*files[i]) : std::nullopt);
  }
  {
    std::lock_guard guard(lock);
    if (const auto hit = entries_.find(key); hit != entries_.end() && hit->second.stamps == stamps) {
      return hit->second.settings;
    }
  }
  auto settings = std::make_shared<const LoadedSettings>(stack.load());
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
