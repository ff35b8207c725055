/*
 * Locates an executable git and remembers the outcome. The free function path goes through one
 * process-wide Lookup, created on first use, whose search runs find over PATH and the fallback
 * folders. One mutex guards the creation and reset of that Lookup, another the entry inside it.
 */
#include "core/status/git_tool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "engine/foundation/path_resolution.h"

namespace quv::git_tool {

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  // The file type is tested first because access with X_OK also succeeds on a folder that may be
  // searched.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> find(std::string_view environmentPath, const ExecutableTest& isExecutable,
                                std::string_view home) {
  auto tryFolder = [&](std::string_view folder) -> std::optional<std::string> {
    std::string candidate = path_resolution::absolute(folder, "/", home);
    if (!candidate.ends_with('/')) candidate += '/';
    candidate += "git";
    if (isExecutable(candidate)) return candidate;
    return std::nullopt;
  };
  std::size_t at = 0;
  // "/a::/b" yields "/a", an empty piece that is skipped, and "/b". After the last piece `at` is
  // one past the size, which ends the loop.
  while (at <= environmentPath.size()) {
    std::size_t colon = environmentPath.find(':', at);
    if (colon == std::string_view::npos) colon = environmentPath.size();
    const std::string_view folder = environmentPath.substr(at, colon - at);
    if (!folder.empty()) {
      if (auto found = tryFolder(folder)) return found;
    }
    at = colon + 1;
  }
  for (std::string_view folder : fallbackFolders) {
    if (auto found = tryFolder(folder)) return found;
  }
  return std::nullopt;
}

std::optional<std::string> Lookup::path(MonoTime now) {
  {
    std::lock_guard guard(lock);
    // A found path has no age limit; a miss stored at second 100 is searched again from second
    // 160.
    if (entry_ && (entry_->path || now - entry_->at < missKeptFor)) return entry_->path;
  }
  // Runs unlocked, so callers that miss together may each search, and the last result is kept.
  std::optional<std::string> found = search_();
  std::lock_guard guard(lock);
  entry_ = Entry{found, now};
  return found;
}

namespace {

std::unique_ptr<Lookup>& shared() {
  static std::unique_ptr<Lookup> lookup;
  return lookup;
}

std::mutex& sharedLock() {
  static std::mutex m;
  return m;
}

Lookup& sharedLookup() {
  std::lock_guard guard(sharedLock());
  auto& lookup = shared();
  if (!lookup) {
    lookup = std::make_unique<Lookup>([] {
      const char* pathVariable = std::getenv("PATH");
      return find(pathVariable ? pathVariable : "", isExecutableFile, path_resolution::currentHome());
    });
  }
  // The reference outlives the guard, so resetForTests must not run while another thread still
  // uses it.
  return *lookup;
}

}  // namespace

std::optional<std::string> path(MonoTime now) { return sharedLookup().path(now); }

void resetForTests() {
  std::lock_guard guard(sharedLock());
  shared().reset();
}

}  // namespace quv::git_tool
