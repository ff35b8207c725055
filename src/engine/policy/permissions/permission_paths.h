// How the permission gate reads the paths a model writes: lexical cleaning, resolution against the
// session, symbolic links, path rules, "inside" tests and the protected classes (files that control
// permissions, git folders, files other tools run code from).
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_value.h"

namespace quv {

namespace permission_paths {

// "/" followed by the pieces without empty ones and "."; ".." drops the last piece. No file access.
std::string clean(std::string_view path);
// The path with every link resolved as far as it exists, the missing rest appended; nothing when a link on
// the way dangles or cannot be resolved.
std::optional<std::string> resolveExisting(std::string_view path);
// As resolveExisting, but a final dangling link counts as existing and then fails; used for write targets.
std::optional<std::string> realPath(std::string_view path);
// The pattern with the folders before its first wildcard resolved through links.
std::string resolveBase(std::string_view pattern);
// A glob pattern by glob, any other pattern by "inside". `permitting` chooses the safe answer when a glob
// cannot be decided.
bool baseMatches(std::string_view pattern, std::string_view path, bool permitting = false);
// `path` equals `dir` or lies below it ("/" holds every absolute path). Neither is cleaned.
bool isWithin(std::string_view path, std::string_view dir);
// Whether `path` or one of its ancestors is the existing folder `dir` by device and inode.
bool underSameDir(std::string_view dir, std::string_view path);
// The nearest folder at or above the resolved path that holds a ".git" entry; "" outside any repository,
// "?" when the path cannot be resolved.
std::string gitRoot(std::string_view path);

// A name as a file system may read it: cut at a ":" that is not first, trailing "." and " " dropped.
std::string normPart(std::string_view part);
// The path split on "/" and "\", empty pieces dropped, each piece normalised.
std::vector<std::string> pieces(std::string_view path);
bool isGitPath(std::string_view path);
bool protectedShape(std::string_view path);
bool isLefthookConfig(std::string_view name);
// An existing regular file (final link not followed) with more than one hard link.
bool hardLinked(std::string_view path);

inline constexpr std::string_view kDataFolderName = "quv-mac";

}  // namespace permission_paths

// Gives, for a repository folder, the hooks folder git is configured to run from (core.hooksPath).
using HooksPathLookup = std::function<std::optional<std::string>(const std::string& repository)>;

// The process-wide hooks-path finder, installed by the app at start.
class HooksPathFinder {
 public:
  static HooksPathFinder& shared();
  void set(HooksPathLookup finder);  // an empty function removes it
  HooksPathLookup get() const;

 private:
  mutable std::mutex lock;
  HooksPathLookup finder;
};

// The protected class a write to a path falls in, as the gate asks about it.
enum class ProtectedClass { none, settings, git, plant };

// The path answers that depend on a session: its working, home and temporary folders.
struct PathScope {
  std::string_view workingDir;
  std::string_view homeDir;
  std::string_view tempDir;

  // The path a tool will use: path_resolution::resolve against the working and home folders. Lexical.
  std::string resolve(std::string_view path) const;
  // A path rule's specifier against a path; `allow` is true for rules that permit. A path that cannot be
  // resolved is never covered by a permitting rule and always by a refusing one.
  bool pathMatches(std::string_view spec, std::string_view path, bool allow) const;

  bool isInsideWorkingDir(std::string_view path) const;  // lexical only
  bool insideTempDir(std::string_view path) const;       // links resolved
  bool insideWorkingDirStrict(std::string_view path) const;
  // Both the path as written and the path with every link resolved lie in the (resolved) working folder.
  bool insideWorkingDirResolved(std::string_view path) const;

  bool isConfigWrite(std::string_view tool, const JSONValue& input) const;
  bool isGitWrite(std::string_view tool, const JSONValue& input) const;
  bool plantPath(std::string_view path) const;
  // The class of a write to `path` (any tool): a path that cannot be resolved safely counts as settings.
  ProtectedClass protectedClass(std::string_view path) const;
};

}  // namespace quv
