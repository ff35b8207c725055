// The list of a folder's files and folders that the @-menu offers: git's own listing, or a walk under the
// folder's top-level .gitignore rules when git cannot list it, folders added and the shallowest kept.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/composer/at_file_git.h"

namespace quv::at_files {

inline constexpr std::size_t maxPaths = 60000;               // entries an index holds, the shallowest
inline constexpr std::size_t collectionCap = 4 * maxPaths;  // files a listing collects at most
inline constexpr std::size_t menuMax = 8;                   // hits the composer asks for
inline constexpr std::chrono::seconds cacheFor{30};         // age of an index the composer rebuilds
// Folder names never listed or entered by the walk, never listed in a folder block, and always ignored by
// the ignore test that works without git.
inline constexpr std::array<std::string_view, 2> skipDirs = {".git", "node_modules"};
inline constexpr std::string_view partialNote =
    "부분 목록: 처음 60000개 경로만 보이고 가장 깊은 경로는 뺐습니다";

bool isSkipDir(std::string_view name);

// The usable patterns of one .gitignore file: no comments, no negations ("!" rules are dropped).
struct Ignore {
  std::vector<std::string> patterns;

  // The rules of a file; none when it is missing, unreadable, not a regular file or not UTF-8.
  static Ignore read(const std::filesystem::path& file);
  // Whether a rule ignores the path (relative to the folder); "dir/" rules apply to folders only; a rule with
  // a "/" matches the whole path, others the last component; wildcards never match "/".
  bool match(std::string_view path, bool dir) const;
  friend bool operator==(const Ignore&, const Ignore&) = default;
};

struct PathList {
  std::vector<std::string> paths;  // files, and folders ending with "/"
  bool partial = false;            // not the whole folder
  friend bool operator==(const PathList&, const PathList&) = default;
};

// git's listing when git can list the folder, else the walk; never fails.
PathList list(const std::filesystem::path& folder, const GitSetup& setup = {});
// Tracked files and untracked ones git does not ignore, each once, in git's order, at most collectionCap;
// nothing when git cannot be used or exits with a status other than 0.
std::optional<std::vector<std::string>> gitFiles(const std::filesystem::path& folder, const GitSetup& setup = {});
// The files under the folder, depth first in name order: never entering skipDirs, links to folders or
// ignored folders; listing regular files and links to files that are not ignored; at most collectionCap.
std::vector<std::string> walkFiles(const std::filesystem::path& folder, const Ignore& ignore);

struct WithDirs {
  std::vector<std::string> paths;
  bool cut = false;
  friend bool operator==(const WithDirs&, const WithDirs&) = default;
};
// The files and all their folders, shallowest first, folders before files at one depth, then by bytes;
// the first maxPaths of them.
WithDirs withDirs(const std::vector<std::string>& files);
// The same over views, which the result copies only for the entries it keeps.
WithDirs withDirs(std::span<const std::string_view> files);

// withDirs one file at a time, so that a listing is ranked while it is still being read: the views must stay
// valid until take().
class DirsBuilder {
 public:
  void add(std::string_view file);
  WithDirs take();

 private:
  void place(std::string_view path, std::size_t depth, bool file);

  std::unordered_set<std::string_view> folders_;
  // The entries in ranks: the folders at depth 0, the files at depth 0, the folders at depth 1, and so on.
  std::vector<std::vector<std::string_view>> ranks_;
  std::string_view lastFolder_;
  std::size_t lastDepth_ = 0;
  std::size_t files_ = 0;
};
// The number of "/" in the path once one trailing "/" is removed.
std::size_t depth(std::string_view path);

}  // namespace quv::at_files
