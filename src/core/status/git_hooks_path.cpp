/*
 * Finds a repository's hooks folder by asking git and remembering the answer per folder.
 * Finder::find compares a stamp of the configuration files with the cached one; on a mismatch read
 * runs git and resolve makes its output an absolute path. The mutex covers only the cache map, so
 * no thread waits for another's git run.
 */
#include "core/status/git_hooks_path.h"

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "engine/base/text.h"
#include "engine/foundation/path_resolution.h"
#include "engine/policy/permissions/permission_paths.h"

namespace quv::git_hooks_path {

namespace {

// A 64-bit value takes at most 20 characters with its sign, so 24 always suffice and `ec` needs no
// check.
template <typename Integer>
void appendDecimal(std::string& out, Integer value) {
  std::array<char, 24> digits{};
  auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), end);
}

// A file that cannot be examined gives an empty stamp, so creating or deleting a configuration
// file changes the result as an edit does.
std::string fileStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  std::string stamp;
  appendDecimal(stamp, static_cast<long long>(st.st_size));
  stamp += '.';
  appendDecimal(stamp, static_cast<long long>(st.st_mtim.tv_sec));
  stamp += '.';
  std::string nanos;
  appendDecimal(nanos, static_cast<long>(st.st_mtim.tv_nsec));
  // Pads the nanoseconds to nine digits: 5000000 becomes "005000000".
  stamp.append(9 - std::min<std::size_t>(nanos.size(), 9), '0');
  stamp += nanos;
  return stamp;
}

// git's own configuration file in the XDG layout.
std::string xdgConfig(const std::string& home) {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  // An empty variable counts as unset.
  if (configHome != nullptr && *configHome != '\0') return std::string(configHome) + "/git/config";
  return home + "/.config/git/config";
}

}  // namespace

std::string configStamp(const std::string& folder, const std::string& home) {
  return fileStamp(folder + "/.git/config") + "|" + fileStamp(home + "/.gitconfig") + "|" +
         fileStamp(xdgConfig(home));
}

std::optional<std::string> resolve(std::string_view value, const std::string& folder, const std::string& home) {
  // Also removes the line feed git prints after the value.
  const std::string_view trimmed = text::trim(value, text::TrimSet::whitespacesAndNewlines);
  if (trimmed.empty()) return std::nullopt;
  std::string path;
  if (trimmed.starts_with("~/")) {
    path = home + "/" + std::string(trimmed.substr(2));
  } else if (!trimmed.starts_with('/')) {
    path = folder + "/" + std::string(trimmed);
  } else {
    path = std::string(trimmed);
  }
  // weakly_canonical resolves links on the longest prefix that exists and keeps the rest as written.
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path_resolution::clean(path), error);
  // When links cannot be resolved, the cleaned path still serves as the answer.
  if (error) return path_resolution::clean(path);
  return resolved.string();
}

std::expected<std::optional<std::string>, git_run::Failure> Finder::read(const std::string& folder,
                                                                         const std::string& home) const {
  auto ran = git_run::run({"config", "--get", "core.hooksPath"}, folder, std::nullopt, options_.git,
                          options_.timeout);
  if (!ran) {
    // Only a time-out stays an error, which find does not cache; other failures count as no
    // setting.
    if (ran.error() == git_run::Failure::timedOut) return std::unexpected(ran.error());
    return std::optional<std::string>();
  }
  // A missing setting is empty output; the exit status adds nothing.
  return resolve(text::repairUTF8(ran->output), folder, home);
}

std::optional<std::string> Finder::find(const std::string& folder, const std::string& home) {
  // Taken before git runs: if a file changes meanwhile, the entry keeps the older stamp and the
  // next call reads again.
  const std::string stamp = configStamp(folder, home);
  {
    // Released before read, which may take seconds; threads that miss together each ask git, and
    // the last one's answer stays.
    std::lock_guard guard(lock);
    if (auto it = cache_.find(folder); it != cache_.end() && it->second.stamp == stamp) return it->second.value;
  }
  auto value = read(folder, home);
  if (!value) return std::nullopt;
  std::lock_guard guard(lock);
  cache_[folder] = Entry{stamp, *value};
  return *value;
}

Finder& shared() {
  static Finder finder;
  return finder;
}

void installAsHooksPathFinder() {
  HooksPathFinder::shared().set(
      [](const std::string& repository) { return shared().find(repository, path_resolution::currentHome()); });
}

}  // namespace quv::git_hooks_path
