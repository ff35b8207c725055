/*
 * Works out from the file system and the given environment, without running git, where git's
 * configuration can lie. repositoryAt follows up to two pointers, from the work tree's ".git" to
 * the git folder and from there to the common folder, before it checks the parts of a repository.
 * includeTarget and userAndSystemFiles build paths and do not look whether the files exist. Paths
 * are joined as text, so ".." stays in them.
 */
#include "engine/policy/permissions/git_config_paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/base/files.h"

namespace quv::git_config_paths {
namespace {

// git refuses a ".git" file larger than this; "commondir" is as short.
constexpr std::size_t kPointerFileMaxBytes = 16 * 1024;

// Follows symbolic links, so a link to a folder counts as one.
bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file's text without the line ends after it; nothing when it cannot be read.
std::optional<std::string> pointerFile(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here; the S_ISREG test below
  // then turns it away.
  files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat st {};
  // Type and size are taken from the open descriptor, so they describe the very file that is read
  // even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kPointerFileMaxBytes) {
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  // A file that shrank since fstat gives a short read and so nothing; an empty file passes and
  // gives an empty text, which callers must check for.
  if (::pread(fd.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return std::nullopt;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// An absolute `path` wins over `folder`; the root is handled apart so that "/" and ".git" give
// "/.git", not "//.git".
std::string joined(const std::string& folder, const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return folder == "/" ? "/" + path : folder + "/" + path;
}

// The entry's strings lie in `buffer`, so the home folder is returned as a copy. An entry too long
// for the buffer counts as an unknown user.
std::optional<std::string> homeOf(std::string_view user) {
  const std::string name(user);
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::string buffer(16 * 1024, '\0');
  if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

std::string valueOr(const Environment& env, const char* name, std::string fallback = {}) {
  const auto found = env.find(name);
  return found == env.end() ? std::move(fallback) : found->second;
}

}  // namespace

std::optional<Repository> repositoryAt(const std::string& workTree) {
  Repository repository{workTree, joined(workTree, ".git"), {}};
  struct stat st {};
  if (::lstat(repository.gitDir.c_str(), &st) != 0) return std::nullopt;
  if (!S_ISDIR(st.st_mode)) {
    const auto text = pointerFile(repository.gitDir);
    // "gitdir: " is 8 characters, so fewer than 9 means no path follows. In "/w/sub", "gitdir:
    // ../.git/modules/sub" gives "/w/sub/../.git/modules/sub".
    if (!text || !text->starts_with("gitdir: ") || text->size() < 9) return std::nullopt;
    repository.gitDir = joined(workTree, text->substr(8));
  }
  if (!isFolder(repository.gitDir)) return std::nullopt;
  repository.commonDir = repository.gitDir;
  const std::string pointer = repository.gitDir + "/commondir";
  // No "commondir" means the git folder is its own common folder; one that exists but cannot be
  // followed fails the whole lookup. In "/r/.git/worktrees/x", "../.." leads to "/r/.git".
  if (::lstat(pointer.c_str(), &st) == 0) {
    const auto text = pointerFile(pointer);
    if (!text || text->empty()) return std::nullopt;
    repository.commonDir = joined(repository.gitDir, *text);
    if (!isFolder(repository.commonDir)) return std::nullopt;
  }
  // What git takes for a git folder: one with a HEAD, and objects and refs in the common folder.
  if (::lstat((repository.gitDir + "/HEAD").c_str(), &st) != 0 || !isFolder(repository.commonDir + "/objects") ||
      !isFolder(repository.commonDir + "/refs")) {
    return std::nullopt;
  }
  return repository;
}

std::optional<std::string> includeTarget(std::string_view value, const std::string& including, const Environment& env) {
  std::string path(value);
  if (path.starts_with("%(prefix)/")) return std::nullopt;
  if (path.starts_with("~")) {
    const std::size_t slash = path.find('/');
    // For "~bob/x" the slash is at 4 and the user is "bob"; for "~" or "~/x" it is empty. The view
    // points into `path`, so it must not be used once `path` is reassigned below.
    const std::string_view user = std::string_view(path).substr(1, (slash == std::string::npos ? path.size() : slash) - 1);
    std::optional<std::string> home;
    if (user.empty()) {
      if (const auto found = env.find("HOME"); found != env.end()) home = found->second;
    } else {
      home = homeOf(user);
    }
    if (!home) return std::nullopt;
    path = *home + (slash == std::string::npos ? "" : path.substr(slash));
  }
  if (!path.empty() && path.front() == '/') return path;
  const std::size_t slash = including.rfind('/');
  // Keeps the slash: "extra" included from "/r/.git/config" gives "/r/.git/extra".
  return (slash == std::string::npos ? std::string() : including.substr(0, slash + 1)) + path;
}

std::vector<std::string> userAndSystemFiles(const Environment& env) {
  const std::string home = valueOr(env, "HOME");
  std::vector<std::string> files;
  if (const auto global = env.find("GIT_CONFIG_GLOBAL"); global != env.end() && !global->second.empty()) {
    files.push_back(global->second);
  }
  // valueOr gives an empty string for an unset variable, so unset and empty both fall back to the
  // folder under HOME.
  const std::string xdg = valueOr(env, "XDG_CONFIG_HOME");
  files.push_back(xdg.empty() ? home + "/.config/git/config" : xdg + "/git/config");
  files.push_back(home + "/.gitconfig");
  if (const auto system = env.find("GIT_CONFIG_SYSTEM"); system != env.end() && !system->second.empty()) {
    files.push_back(system->second);
  }
  files.emplace_back("/etc/gitconfig");
  return files;
}

}  // namespace quv::git_config_paths
