// Finding the git program on this machine for the app's own git runs (the composer's file list and ignore
// test, doctor checks, the telemetry identity): the first executable "git" in PATH, then in the usual
// folders. A found path is kept for the life of the process, a miss for a minute.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/clock.h"

namespace quv::git_tool {

// Tried after PATH, in order; "~" is the user's home folder.
inline constexpr std::array<std::string_view, 3> fallbackFolders = {"~/.local/bin", "/usr/local/bin", "/usr/bin"};
inline constexpr std::chrono::seconds missKeptFor{60};

using ExecutableTest = std::function<bool(const std::string& path)>;

// Whether the path names a file this process may execute (following links; folders are not).
bool isExecutableFile(const std::string& path);
// The first folder of `environmentPath` (split at ":", empty pieces dropped) and then of the fallback
// folders whose "git" passes the test.
std::optional<std::string> find(std::string_view environmentPath, const ExecutableTest& isExecutable,
                                std::string_view home);

// The cache in front of a search: a found path is returned from then on without a further check, a miss
// until `missKeptFor` has passed since it was found.
class Lookup {
 public:
  using Search = std::function<std::optional<std::string>()>;
  explicit Lookup(Search search) : search_(std::move(search)) {}
  std::optional<std::string> path(MonoTime now);

 private:
  struct Entry {
    std::optional<std::string> path;
    MonoTime at;
  };
  Search search_;
  std::mutex lock;
  std::optional<Entry> entry_;
};

// The process-wide lookup over this process's PATH and home folder.
std::optional<std::string> path(MonoTime now);
inline std::optional<std::string> path() { return path(Clock::system().monotonic()); }
void resetForTests();

}  // namespace quv::git_tool
