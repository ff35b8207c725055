// Where a repository keeps its git hooks: its "core.hooksPath" setting resolved to an absolute path. The
// permission gate asks this for every write it checks, so answers are kept per folder until one of git's
// three configuration files changes, and git is asked within a bound.
#pragma once

#include <chrono>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/status/git_run.h"

namespace quv::git_hooks_path {

inline constexpr std::chrono::seconds readTimeout{5};

// "<size>.<seconds>.<nanoseconds>" of the modification time for each of the folder's ".git/config", the
// home's ".gitconfig" and git's own file under $XDG_CONFIG_HOME (else the home's ".config"), joined with
// "|"; a file that cannot be examined gives the empty text.
std::string configStamp(const std::string& folder, const std::string& home);

// The configured value as an absolute path: trimmed; "~/" in the home folder; relative values in the
// folder; "." and ".." removed, then links resolved as far as the path exists (the missing rest kept).
// Nothing for an empty value.
std::optional<std::string> resolve(std::string_view value, const std::string& folder, const std::string& home);

class Finder {
 public:
  struct Options {
    std::chrono::nanoseconds timeout = readTimeout;
    git_run::Setup git;  // the defaults: git as git_tool::path finds it, this process's environment
  };
  Finder() = default;
  explicit Finder(Options options) : options_(std::move(options)) {}

  // The cached answer while the stamp is unchanged, else a fresh read. A read that timed out answers
  // nothing and is not kept, so the next call asks git again.
  std::optional<std::string> find(const std::string& folder, const std::string& home);
  // Asks git for the setting. Without git, or when it cannot run, the answer is nothing (no setting);
  // a time-out is the one error.
  std::expected<std::optional<std::string>, git_run::Failure> read(const std::string& folder,
                                                                   const std::string& home) const;

 private:
  struct Entry {
    std::string stamp;
    std::optional<std::string> value;
  };
  const Options options_;
  std::mutex lock;
  std::map<std::string, Entry> cache_;
};

// The process-wide finder.
Finder& shared();
// Installs shared().find, with this process's home folder, as the permission gate's hooks-path finder.
void installAsHooksPathFinder();

}  // namespace quv::git_hooks_path
