#include "engine/policy/permissions/git_repo_programs.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "engine/base/text.h"
#include "engine/policy/permissions/git_config_paths.h"
#include "engine/policy/permissions/git_query.h"
#include "engine/policy/permissions/permission_paths.h"

namespace quv::git_repo_programs {
namespace {

using git_config_paths::Repository;

constexpr auto kRunLimit = std::chrono::seconds(3);     // one git run
constexpr auto kCheckLimit = std::chrono::seconds(15);  // the whole check
constexpr std::size_t kListingBytes = 4 * 1024 * 1024;  // one configuration listing
constexpr std::size_t kIndexBytes = std::size_t{1} << 30;  // one index listing, read as it comes
constexpr std::size_t kMaxRepositories = 128;
constexpr std::size_t kMaxDepth = 8;
constexpr std::size_t kMaxGitlinks = 4096;
constexpr std::size_t kMaxWatched = 16384;
// How far file times may lag behind the clock.
std::atomic<std::int64_t> keepAfter{std::chrono::nanoseconds(std::chrono::seconds(1)).count()};

// A file as it stands: what decides whether a kept answer still holds.
struct Stamp {
  std::string path;
  bool exists = false;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::int64_t changed = 0;   // nanoseconds; no one can set it back
  std::uint64_t inode = 0;
  std::uint64_t device = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

std::int64_t nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }
std::int64_t nanoseconds(WallTime t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

Stamp stampOf(const std::string& path) {
  Stamp s{path};
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    s.exists = true;
    s.size = st.st_size;
    s.modified = nanoseconds(st.st_mtim);
    s.changed = nanoseconds(st.st_ctim);
    s.inode = st.st_ino;
    s.device = st.st_dev;
  }
  return s;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The variables that decide where git looks for configuration and what "~" is.
Environment locating(const Environment& env) {
  Environment out;
  for (const auto& [name, value] : env) {
    if (name.starts_with("GIT_") || name == "HOME" || name == "XDG_CONFIG_HOME") out.emplace(name, value);
  }
  return out;
}

struct Kept {
  Environment locating;
  std::vector<Stamp> stamps;
  bool names = false;
};

std::mutex keptLock;
std::map<std::string, Kept> kept;

bool isIncludeKey(const std::string& lower) {
  return lower == "include.path" || (lower.starts_with("includeif.") && lower.ends_with(".path"));
}

// One check: the repositories it visits and the files its answer rests on.
class Check {
 public:
  explicit Check(Environment env)
      : env_(std::move(env)), deadline_(Clock::system().monotonic() + kCheckLimit) {}

  // true: a program is named; false: none; nothing: cannot tell. git runs in `runIn`, the work tree,
  // against which it prints relative origins.
  std::optional<bool> visit(const Repository& repository, const std::string& runIn, std::size_t depth) {
    if (++visited_ > kMaxRepositories || depth > kMaxDepth) return std::nullopt;
    // A gitlink that leads back to a repository already read adds nothing (and would never end).
    if (!gitDirs_.insert(repository.gitDir).second) return false;
    for (const char* name : {"/config", "/commondir"}) watch(repository.commonDir + name);
    for (const char* name : {"/config.worktree", "/commondir", "/index"}) watch(repository.gitDir + name);
    watch(repository.workTree + "/.git");

    const auto listed = configuration(runIn);
    if (!listed) return std::nullopt;
    if (listed->names) return true;
    if (listed->conditional) watch(repository.gitDir + "/HEAD");  // "onbranch:" reads it

    std::vector<std::string> links;
    const auto ran = git_query::fields(runIn, {"ls-files", "--stage", "-z"}, '\0', bounds(kIndexBytes),
                                       [&](std::string_view entry) {
                                         if (!entry.starts_with("160000 ")) return true;
                                         const std::size_t tab = entry.find('\t');
                                         if (tab == std::string_view::npos) return false;
                                         links.emplace_back(entry.substr(tab + 1));
                                         return links.size() <= kMaxGitlinks;
                                       });
    if (ran != git_query::Ran::done) return std::nullopt;
    std::set<std::string> seen;
    for (const std::string& link : links) {
      if (!seen.insert(link).second) continue;  // one entry a stage of a conflict
      const std::string folder = repository.workTree + "/" + link;
      watch(folder + "/.git");
      // git enters a submodule only where it is checked out.
      if (!exists(folder + "/.git")) continue;
      const auto inner = git_config_paths::repositoryAt(folder);
      if (!inner) return std::nullopt;
      const auto names = visit(*inner, folder, depth + 1);
      if (names != false) return names;
    }
    return overflowed_ ? std::nullopt : std::optional(false);
  }

  std::vector<Stamp> stamps() const {
    std::vector<Stamp> out;
    out.reserve(watched_.size());
    for (const std::string& path : watched_) out.push_back(stampOf(path));
    return out;
  }

  void watchUserAndSystemFiles() {
    for (const std::string& file : git_config_paths::userAndSystemFiles(env_)) watch(file);
  }

 private:
  struct Listed {
    bool names = false;
    bool conditional = false;  // an includeIf was read
  };

  git_query::Bounds bounds(std::size_t bytes) const {
    return {std::min(deadline_, Clock::system().monotonic() + kRunLimit), bytes};
  }

  void watch(const std::string& path) {
    if (watched_.size() >= kMaxWatched && !watched_.contains(path)) {
      overflowed_ = true;
      return;
    }
    watched_.insert(path);
  }

  // The repository's configuration as git lists it in `folder`: records of scope, origin, and key with
  // its value after a line feed.
  std::optional<Listed> configuration(const std::string& folder) {
    Listed listed;
    bool told = true;
    std::vector<std::string> record;
    const auto each = [&](std::string_view field) {
      record.emplace_back(field);
      if (record.size() < 3) return true;
      told = entry(record[0], record[1], record[2], folder, listed);
      record.clear();
      return told && !overflowed_;
    };
    const auto ran = git_query::fields(
        folder, {"config", "--list", "--show-origin", "--show-scope", "--includes", "-z"}, '\0', bounds(kListingBytes),
        each);
    if (ran != git_query::Ran::done || !told || overflowed_) return std::nullopt;
    return listed;
  }

  // One configuration entry; false where the file it names cannot be told.
  bool entry(const std::string& scope, const std::string& origin, const std::string& keyValue,
             const std::string& folder, Listed& listed) {
    if (!origin.starts_with("file:")) return true;  // the command line, standard input or a blob: no file
    std::string file = origin.substr(5);
    if (file.empty()) return false;
    if (file.front() != '/') file = folder + "/" + file;
    watch(file);
    const std::size_t newline = keyValue.find('\n');
    const std::string key = text::lowercased(keyValue.substr(0, newline));
    if ((scope == "local" || scope == "worktree") && isProgramKey(key)) listed.names = true;
    if (!isIncludeKey(key)) return true;
    listed.conditional = listed.conditional || key.starts_with("includeif.");
    if (newline == std::string::npos) return true;  // git read no file for it
    const auto target = git_config_paths::includeTarget(keyValue.substr(newline + 1), file, env_);
    if (!target) return false;
    watch(*target);
    return true;
  }

  const Environment env_;
  const MonoTime deadline_;
  std::size_t visited_ = 0;
  std::set<std::string> gitDirs_;
  std::set<std::string> watched_;
  bool overflowed_ = false;
};

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != std::string_view::npos; from = at + 1) {
    if (at > from) out.emplace_back(text.substr(from, at - from));
  }
  if (from < text.size()) out.emplace_back(text.substr(from));
  return out;
}

}  // namespace

bool isProgramKey(const std::string& key) {
  const std::string k = text::lowercased(key);
  if (k == "diff.external") return true;
  if (k.starts_with("diff.") && (k.ends_with(".command") || k.ends_with(".textconv"))) return true;
  return k.starts_with("filter.") && (k.ends_with(".clean") || k.ends_with(".smudge") || k.ends_with(".process"));
}

void setKeepAfterForTests(std::chrono::nanoseconds slack) { keepAfter = slack.count(); }

std::optional<bool> namesPrograms(const std::string& folder) {
  const Environment env = currentEnvironment();
  // A work tree's ".git" is read as git reads it; where that does not work, or GIT_DIR points git
  // elsewhere, git itself is asked where the repository is.
  std::optional<Repository> top;
  const std::string root = permission_paths::gitRoot(folder);
  if (!root.empty() && root != "?" && std::getenv("GIT_DIR") == nullptr) top = git_config_paths::repositoryAt(root);
  if (!top) {
    std::string where;
    const auto ran = git_query::fields(
        folder, {"rev-parse", "--path-format=absolute", "--git-dir", "--git-common-dir", "--show-toplevel"}, '\0',
        {Clock::system().monotonic() + kRunLimit, kListingBytes}, [&](std::string_view all) {
          where = all;
          return true;
        });
    // Where git finds no repository (or no work tree) it reads no repository configuration either.
    if (ran == git_query::Ran::failed) return false;
    const std::vector<std::string> dirs = lines(where);
    if (ran != git_query::Ran::done || dirs.size() != 3) return std::nullopt;
    top = Repository{dirs[2], dirs[0], dirs[1]};
  }
  const std::string runIn = top->workTree;

  const std::string key = top->gitDir;
  const Environment place = locating(env);
  {
    std::lock_guard guard(keptLock);
    if (const auto found = kept.find(key); found != kept.end() && found->second.locating == place) {
      bool same = true;
      for (const Stamp& s : found->second.stamps) same = same && stampOf(s.path) == s;
      if (same) return found->second.names;
    }
  }
  const WallTime started = Clock::system().now();
  Check check(env);
  check.watchUserAndSystemFiles();
  const auto names = check.visit(*top, runIn, 0);
  if (!names) return std::nullopt;
  Kept fresh{place, check.stamps(), *names};
  // A file changed while git read it (or just before: file times are coarse) may have been read before
  // or after the change; that answer is given but not kept.
  const std::int64_t since = nanoseconds(started) - keepAfter.load();
  for (const Stamp& s : fresh.stamps) {
    if (s.changed >= since) return names;
  }
  std::lock_guard guard(keptLock);
  kept[key] = std::move(fresh);
  return names;
}

}  // namespace quv::git_repo_programs
