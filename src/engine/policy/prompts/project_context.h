// ProjectContext: the preamble ahead of a session's conversation: an <env> block (folder, platform, date,
// git branch) and one block per instruction file (the user's own, the project's AGENTS.md and QUV.md),
// with the instruction files it refused to read. Reads the file system only; no git command runs.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/policy/trust/trust_check.h"

namespace quv::project_context {

inline constexpr std::size_t maxFileBytes = 32768;
inline constexpr std::string_view fileNames[] = {"AGENTS.md", "QUV.md"};

struct InstructionFile {
  std::string path;  // absolute, standard form
  std::string text;  // never empty
  bool truncated = false;
  friend bool operator==(const InstructionFile&, const InstructionFile&) = default;
};

// True when a path must not be read (a Read deny rule covers it).
using SkipTest = std::function<bool(const std::string& path)>;

struct Loaded {
  std::vector<InstructionFile> files;
  std::vector<std::string> skipped;
  // The working folder's git root as the load found it (nothing outside a repository): the preamble's
  // branch is read from it without walking up again.
  std::optional<std::string> gitRoot;
};

// A project's own files (those in the git root and the working folder) are read only when `trust`
// trusts the working folder; the user's own file always is.
Loaded load(const std::optional<std::string>& userFile, const std::string& cwd, const SkipTest& skip = {},
            const TrustCheck& trust = {});
std::vector<InstructionFile> instructionFiles(const std::optional<std::string>& userFile, const std::string& cwd,
                                              const SkipTest& skip = {}, const TrustCheck& trust = {});
std::optional<std::string> gitRoot(const std::string& folder);
std::optional<std::string> gitBranch(const std::string& cwd);
std::optional<std::string> skippedNotice(const std::vector<std::string>& skipped);
// "Linux <kernel major.minor> <machine>", e.g. "Linux 6.1 x86_64".
std::string platform();
std::string environment(const std::string& cwd, WallTime now, std::string_view platform);
// The same with the git root already found (nothing: not a repository).
std::string environment(const std::string& cwd, WallTime now, std::string_view platform,
                        const std::optional<std::string>& gitRoot);
std::string preamble(const std::optional<std::string>& userFile, const std::string& cwd, WallTime now,
                     std::string_view platform, const SkipTest& skip = {}, const TrustCheck& trust = {});
// The same over instruction files already loaded.
std::string preamble(const Loaded& loaded, const std::string& cwd, WallTime now, std::string_view platform);
bool linkInside(const std::string& path, const std::vector<std::string>& folders);
// "." and ".." removed lexically; links are not resolved.
std::string standardForm(std::string_view path);

}  // namespace quv::project_context
