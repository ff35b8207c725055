#include "engine/policy/permissions/git_repo_programs.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "engine/base/text.h"
#include "engine/foundation/git_safe_env.h"
#include "engine/policy/permissions/permission_paths.h"
#include "engine/proc/process_run.h"

namespace quv::git_repo_programs {
namespace {

constexpr auto kTimeLimit = std::chrono::seconds(3);
constexpr off_t kOutputLimit = 4 * 1024 * 1024;

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A file as it stands: what decides whether a kept answer still holds.
struct Stamp {
  std::string path;
  bool exists = false;
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::uint64_t inode = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

Stamp stampOf(const std::string& path) {
  Stamp s{path};
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    s.exists = true;
    s.size = st.st_size;
    s.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.inode = st.st_ino;
  }
  return s;
}

struct Kept {
  std::vector<Stamp> stamps;
  bool names = false;
};

std::mutex keptLock;
std::map<std::string, Kept> kept;

// Runs git with the safe environment in `folder`; its standard output, or nothing past the bounds or
// when it could not start. `failed` says that git ran and ended with an error.
std::optional<std::string> gitOutput(const std::string& folder, std::vector<std::string> arguments, bool* failed = nullptr) {
  const int out = ::memfd_create("quv-git-config", MFD_CLOEXEC);
  if (out < 0) return std::nullopt;
  ProcessSpec spec;
  spec.argv = {"git"};
  spec.argv.insert(spec.argv.end(), arguments.begin(), arguments.end());
  spec.searchPath = true;
  spec.cwd = folder;
  spec.env = git_safe_env::apply(currentEnvironment());
  spec.env->erase("GIT_DIR");
  spec.env->erase("GIT_WORK_TREE");
  spec.stdoutFd = out;
  auto run = ProcessRun::make(std::move(spec));
  std::optional<std::string> result;
  if (run->start()) {
    const CommandOutcome outcome = run->wait(kTimeLimit);
    if (failed) *failed = std::holds_alternative<outcome::Exited>(outcome) && outcome != CommandOutcome{outcome::Exited{0}};
    struct stat st {};
    if (outcome == CommandOutcome{outcome::Exited{0}} && ::fstat(out, &st) == 0 && st.st_size <= kOutputLimit) {
      std::string text(static_cast<std::size_t>(st.st_size), '\0');
      if (::pread(out, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) result = std::move(text);
    }
  }
  ::close(out);
  return result;
}

std::vector<std::string> pieces(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1) {
    out.push_back(text.substr(from, at - from));
  }
  if (from < text.size()) out.push_back(text.substr(from));
  return out;
}

std::string folderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? "." : file.substr(0, slash);
}

}  // namespace

bool isProgramKey(const std::string& key) {
  const std::string k = text::lowercased(key);
  if (k == "diff.external") return true;
  if (startsWith(k, "diff.") && (endsWith(k, ".command") || endsWith(k, ".textconv"))) return true;
  return startsWith(k, "filter.") && (endsWith(k, ".clean") || endsWith(k, ".smudge") || endsWith(k, ".process"));
}

std::optional<bool> namesPrograms(const std::string& folder) {
  // The repository's own files: where they are is asked of git (a gitfile or a worktree moves them).
  std::vector<std::string> dirs;
  // A plain repository's folder is found without starting git; a gitfile or a linked worktree is asked of
  // git, which knows where they lead.
  const std::string root = permission_paths::gitRoot(folder);
  struct stat st {};
  const std::string plain = root == "/" ? "/.git" : root + "/.git";
  if (!root.empty() && root != "?" && ::lstat(plain.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      ::lstat((plain + "/commondir").c_str(), &st) != 0 && std::getenv("GIT_DIR") == nullptr) {
    dirs.push_back(plain);
  } else {
    bool noRepository = false;
    const auto where =
        gitOutput(folder, {"rev-parse", "--path-format=absolute", "--git-dir", "--git-common-dir"}, &noRepository);
    // Where git finds no repository it reads no repository configuration either.
    if (!where) return noRepository ? std::optional(false) : std::nullopt;
    for (const auto& line : pieces(*where, '\n')) {
      if (!line.empty()) dirs.emplace_back(line);
    }
    if (dirs.empty()) return std::nullopt;
  }
  const std::string key = dirs.front();
  {
    std::lock_guard guard(keptLock);
    if (const auto found = kept.find(key); found != kept.end()) {
      bool same = true;
      for (const Stamp& s : found->second.stamps) same = same && stampOf(s.path) == s;
      if (same) return found->second.names;
    }
  }
  std::vector<std::string> files;
  for (const auto& dir : dirs) {
    files.push_back(dir + "/config");
    files.push_back(dir + "/config.worktree");
  }
  const auto listed = gitOutput(folder, {"config", "--list", "--show-origin", "--show-scope", "--includes", "-z"});
  if (!listed) return std::nullopt;
  // Records: scope NUL origin NUL key LF value NUL.
  const std::vector<std::string> fields = pieces(*listed, '\0');
  bool names = false;
  for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
    const std::string& scope = fields[i];
    if (scope != "local" && scope != "worktree") continue;
    std::string origin = fields[i + 1];
    if (startsWith(origin, "file:")) origin = origin.substr(5);
    if (!origin.empty() && origin.front() != '/') origin = folder + "/" + origin;
    files.push_back(origin);
    const std::string& entry = fields[i + 2];
    const std::size_t newline = entry.find('\n');
    const std::string name = entry.substr(0, newline);
    const std::string value = newline == std::string::npos ? "" : entry.substr(newline + 1);
    if (isProgramKey(name)) names = true;
    // A file that an include names but that does not exist yet counts once it appears.
    const std::string lower = text::lowercased(name);
    if ((lower == "include.path" || (startsWith(lower, "includeif.") && endsWith(lower, ".path"))) && !value.empty()) {
      files.push_back(value.front() == '/' ? value : folderOf(origin) + "/" + value);
    }
  }
  Kept fresh;
  for (const auto& file : files) fresh.stamps.push_back(stampOf(file));
  fresh.names = names;
  std::lock_guard guard(keptLock);
  kept[key] = std::move(fresh);
  return names;
}

}  // namespace quv::git_repo_programs
