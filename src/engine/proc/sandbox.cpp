#include "engine/proc/sandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>

#include "engine/base/files.h"
#include "engine/foundation/protected_files.h"
#include "engine/proc/process_run.h"

namespace quv::sandbox {

namespace {

std::string trimmed(std::string_view path) {
  std::string out(path);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::optional<std::string> realPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out = trimmed(resolved);
  std::free(resolved);
  return out;
}

void addUnique(std::vector<std::string>& list, std::string item) {
  for (const auto& existing : list) {
    if (existing == item) return;
  }
  list.push_back(std::move(item));
}

// Mount points are resolved paths: a bind onto a symbolic link lands on its target anyway.
std::vector<std::string> mountTargets(const std::vector<std::string>& forms) {
  std::vector<std::string> targets;
  for (const auto& form : forms) addUnique(targets, realPath(form).value_or(form));
  return targets;
}

std::string child(const std::string& folder, std::string_view name) {
  return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

enum class Kind { missing, folder, file };

Kind kindOf(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return Kind::missing;
  return S_ISDIR(st.st_mode) ? Kind::folder : Kind::file;
}

void bind(std::vector<std::string>& args, std::string_view how, const std::string& path) {
  args.emplace_back(how);
  args.push_back(path);
  args.push_back(path);
}

// The placeholders of the runs going on in this process, by path: a later profile takes over one that an
// earlier run still holds rather than binding it as the user's file, so the first run's end does not take
// it from under the second.
struct MadePlaceholder {
  int holders = 0;
  dev_t device = 0;
  ino_t inode = 0;
  bool folder = false;
  off_t size = 0;
  timespec changed{};
};

std::mutex placeholderLock;
std::map<std::string, MadePlaceholder>& madePlaceholders() {
  static auto* made = new std::map<std::string, MadePlaceholder>();
  return *made;
}

bool heldByARun(const std::string& path) {
  std::lock_guard guard(placeholderLock);
  return madePlaceholders().contains(path);
}

// The commondir file names the folder git takes its configuration and objects from; "." names the git
// folder itself, which is what git does when there is no such file. Every other placeholder is empty.
constexpr std::string_view kCommondir = "commondir";
constexpr std::string_view kOwnFolder = ".";

enum class Entry { missing, folder, file, link };

// What is at a path, the final link not followed; a placeholder of a run counts as missing.
Entry entryAt(const std::string& path) {
  if (heldByARun(path)) return Entry::missing;
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return Entry::missing;
  if (S_ISLNK(st.st_mode)) return Entry::link;
  return S_ISDIR(st.st_mode) ? Entry::folder : Entry::file;
}

struct Mounts {
  std::vector<std::string> args;
  std::vector<SandboxPlaceholder> placeholders;
  std::set<std::string> mounted;

  void mount(std::string_view how, const std::string& path) {
    if (mounted.insert(path).second) bind(args, how, path);
  }
  void emptyFolder(const std::string& path) {
    if (mounted.insert(path).second) args.insert(args.end(), {"--tmpfs", path, "--remount-ro", path});
  }
  void placeholder(const std::string& path, bool folder, std::string_view content = {}) {
    placeholders.push_back({path, folder, std::string(content)});
  }
};

// Keeps `relative` (names joined by "/") below the folder `root` read-only. What exists is bound onto
// itself read-only. Under a writable root every folder between the root and the entry is bound onto
// itself, so that it cannot be moved away with the protected entry in it and made anew, and a missing
// entry or folder on the way gets a placeholder for the run: a missing folder stays an empty read-only
// mount, a missing file an empty read-only one. A file on the way is kept as it is; a link on the way or
// at the end is left as it stands (bubblewrap binds what a link leads to).
void protect(Mounts& m, const std::string& root, std::string_view relative, bool rootWritable, bool isFolder) {
  std::string at = root;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relative.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view name = relative.substr(start, (last ? relative.size() : slash) - start);
    at = child(at, name);
    const Entry entry = entryAt(at);
    if (last) {
      if (entry == Entry::missing && rootWritable) {
        m.placeholder(at, isFolder, name == kCommondir ? kOwnFolder : std::string_view());
        if (isFolder) {
          m.emptyFolder(at);
        } else {
          m.mount("--ro-bind", at);
        }
      } else if (entry != Entry::missing && kindOf(at) != Kind::missing) {
        m.mount("--ro-bind", at);
      }
      return;
    }
    switch (entry) {
      case Entry::folder:
        if (rootWritable) m.mount("--bind", at);
        break;
      case Entry::missing:
        if (!rootWritable) return;
        m.placeholder(at, true);
        m.mount("--bind", at);
        break;
      case Entry::file:
        m.mount("--ro-bind", at);
        return;
      case Entry::link: {
        // Only what the link leads to can be kept, as it stands.
        const std::string whole = child(root, relative);
        if (kindOf(whole) != Kind::missing) m.mount("--ro-bind", whole);
        return;
      }
    }
    start = slash + 1;
  }
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Keeps a git folder where it is and its hooks, configuration and the files that name other folders
// read-only; a submodule's folder below it ("modules/<name>", nested too) alike, and the files of each
// linked worktree. A gitfile is kept as it is.
void protectGit(Mounts& m, const std::string& git, bool workWritable, int depth = 0) {
  switch (kindOf(git)) {
    case Kind::missing:
      return;
    case Kind::file:
      m.mount("--ro-bind", git);
      return;
    case Kind::folder:
      break;
  }
  // A mount point cannot be renamed or removed, so the folder stays where it is.
  const bool gitWritable = workWritable && ::access(git.c_str(), W_OK) == 0;
  if (depth == 0 || gitWritable) m.mount(workWritable ? "--bind" : "--ro-bind", git);
  protect(m, git, protected_files::gitHooksFolder, gitWritable, true);
  for (std::string_view file : protected_files::gitFolderFiles()) protect(m, git, file, gitWritable, false);
  if (depth >= 8) return;
  std::error_code error;
  for (std::string_view below : {protected_files::gitModulesFolder, protected_files::gitWorktreesFolder}) {
    const std::string folder = child(git, below);
    if (entryAt(folder) != Entry::folder) continue;
    if (gitWritable) m.mount("--bind", folder);
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (!entry.is_directory(error) || entry.is_symlink(error)) continue;
      const std::string path = entry.path().string();
      if (below == protected_files::gitModulesFolder) {
        protectGit(m, path, workWritable, depth + 1);
      } else {
        if (gitWritable) m.mount("--bind", path);
        for (std::string_view file : protected_files::gitWorktreeFiles()) protect(m, path, file, gitWritable, false);
      }
    }
  }
}

struct ProtectedWalk {
  bool complete = true;
  std::vector<std::string> gitEntries;    // nested ".git" folders and gitfiles
  std::vector<std::string> keptReadOnly;  // protected files and folders the sandbox keeps
};

constexpr int kWalkDepth = 12;
constexpr std::size_t kWalkEntries = 100000;
constexpr auto kWalkTime = std::chrono::milliseconds(400);

bool inNames(std::span<const std::string_view> names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view entry) { return protected_files::sameName(entry, name); });
}

// Looks through the working folders, breadth first and without following links, for nested git folders
// and the entries the sandbox keeps read-only. Protected folders are kept whole and not looked into.
ProtectedWalk walkProtected(const std::vector<std::string>& roots) {
  ProtectedWalk out;
  const auto deadline = std::chrono::steady_clock::now() + kWalkTime;
  std::size_t entries = 0;
  std::deque<std::pair<std::string, int>> queue;
  for (const auto& root : roots) queue.emplace_back(root, 0);
  std::error_code error;
  while (!queue.empty()) {
    auto [folder, depth] = queue.front();
    queue.pop_front();
    if (depth >= kWalkDepth || std::chrono::steady_clock::now() > deadline) {
      out.complete = false;
      return out;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (++entries > kWalkEntries) {
        out.complete = false;
        return out;
      }
      const std::string name = entry.path().filename().string();
      const bool link = entry.is_symlink(error);
      const bool isFolder = !link && entry.is_directory(error);
      if (name == ".git") {
        if (depth > 0) out.gitEntries.push_back(entry.path().string());
        continue;
      }
      bool kept = false, managed = false;
      for (const auto& group : protected_files::runFileGroups()) {
        const bool named = (isFolder && inNames(group.folders, name)) || (!isFolder && inNames(group.files, name));
        for (std::string_view path : group.paths) {
          const std::size_t slash = path.find('/');
          if (!isFolder || !protected_files::sameName(path.substr(0, slash), name)) continue;
          const std::string below = child(entry.path().string(), path.substr(slash + 1));
          if (group.sandboxKeeps && kindOf(below) != Kind::missing) out.keptReadOnly.push_back(below);
        }
        if (named && group.sandboxKeeps) kept = true;
        if (named && isFolder) managed = true;
      }
      if (kept && !link) out.keptReadOnly.push_back(entry.path().string());
      if (isFolder && !managed && name != ".quv") queue.emplace_back(entry.path().string(), depth + 1);
    }
  }
  return out;
}

// The entries the sandbox keeps, at the top of a writable working folder, under the names their tools
// read: each is kept, or held by a placeholder when missing. Every placeholder here is a folder, a file's
// too: git neither lists nor adds an empty folder, so none ends up in the project's commits.
void protectTop(Mounts& m, const std::string& work) {
  const bool writable = ::access(work.c_str(), W_OK) == 0;
  for (const auto& group : protected_files::runFileGroups()) {
    if (!group.sandboxKeeps) continue;
    for (std::string_view file : group.files) protect(m, work, file, writable, true);
    for (std::string_view folder : group.folders) protect(m, work, folder, writable, true);
    for (std::string_view path : group.paths) protect(m, work, path, writable, true);
  }
}

std::mutex detectionLock;
std::optional<Detection> detectionCache;

}  // namespace

Detection detect() {
  std::string program(execPath);
  struct stat st{};
  if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(program.c_str(), X_OK) != 0) {
    return {false, std::string(notFoundReason)};
  }
  ProcessSpec spec;
  spec.argv = {program,      "--ro-bind",        "/",         "/",         "--dev",   "/dev", "--proc",
               "/proc",      "--unshare-pid",    "--die-with-parent",      "--new-session", "/bin/sh",
               "-c",         ":"};
  auto run = ProcessRun::make(std::move(spec));
  if (!run->start()) return {false, std::string(cannotRunReason)};
  auto outcome = run->wait(std::chrono::seconds(10));
  if (outcome != CommandOutcome{outcome::Exited{0}}) return {false, std::string(cannotRunReason)};
  return {true, ""};
}

const Detection& detected() {
  std::lock_guard guard(detectionLock);
  if (!detectionCache) detectionCache = detect();
  return *detectionCache;
}

void resetDetectionForTests() {
  std::lock_guard guard(detectionLock);
  detectionCache.reset();
}

bool isOn(SandboxPolicy policy) { return policy != SandboxPolicy::off && detected().available; }

std::string_view statusWord(SandboxPolicy policy) {
  switch (policy) {
    case SandboxPolicy::off: return "off";
    case SandboxPolicy::readOnly: return "read-only";
    case SandboxPolicy::workspaceWrite: return "workspace-write";
  }
  return "off";
}

SandboxPolicy policyForMode(std::string_view permissionMode) {
  if (permissionMode == "plan") return SandboxPolicy::readOnly;
  if (permissionMode == "bypassPermissions") return SandboxPolicy::off;
  return SandboxPolicy::workspaceWrite;
}

std::string statusText(std::string_view permissionMode, const Detection& detection) {
  if (permissionMode == "bypassPermissions") return "off (bypassPermissions)";
  std::string word(permissionMode == "plan" ? "read-only" : "workspace-write");
  if (detection.available) return word;
  return word + " \u2014 unavailable: " + detection.reason + " (commands run without OS isolation)";
}

std::string unavailableNotice(const Detection& detection) {
  return "(sandbox unavailable: " + detection.reason + " \u2014 ran without OS isolation)";
}

std::vector<std::string> paths(std::string_view path) {
  std::string given = trimmed(path);
  std::vector<std::string> forms{given};
  if (auto resolved = realPath(given); resolved && *resolved != given) forms.push_back(*resolved);
  return forms;
}

std::vector<std::string> quvPaths(std::string_view workDir) {
  std::vector<std::string> out;
  for (const auto& form : paths(workDir)) {
    for (auto& quv : paths(child(form, ".quv"))) addUnique(out, std::move(quv));
  }
  return out;
}

SandboxProfile profile(std::string_view workDir, std::string_view tmpDir, SandboxPolicy policy) {
  const bool workWritable = policy == SandboxPolicy::workspaceWrite;
  std::vector<std::string> args{"--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc"};

  auto tmpTargets = mountTargets(paths(tmpDir));
  for (const auto& target : tmpTargets) bind(args, "--bind", target);

  auto workTargets = mountTargets(paths(workDir));
  if (workWritable) {
    for (const auto& target : workTargets) bind(args, "--bind", target);
  }

  Mounts m{std::move(args), {}, {}};
  for (const auto& quv : mountTargets(quvPaths(workDir))) {
    const std::size_t slash = quv.rfind('/');
    const std::string parent = slash == 0 ? "/" : quv.substr(0, slash);
    const bool parentWritable = workWritable && ::access(parent.c_str(), W_OK) == 0;
    protect(m, parent, std::string_view(quv).substr(slash + 1), parentWritable, true);
  }

  if (workWritable) {
    // Every git folder and protected file below the working folder; a folder too large to look through
    // in time runs the command read-only rather than with a repository left writable.
    const ProtectedWalk found = walkProtected(workTargets);
    if (!found.complete) {
      SandboxProfile narrowed = profile(workDir, tmpDir, SandboxPolicy::readOnly);
      narrowed.narrowed = true;
      return narrowed;
    }
    for (const auto& work : workTargets) protectGit(m, child(work, ".git"), true);
    for (const auto& git : found.gitEntries) protectGit(m, git, true);
    for (const auto& work : workTargets) protectTop(m, work);
    for (const auto& path : found.keptReadOnly) m.mount("--ro-bind", path);
  } else {
    for (const auto& work : workTargets) protectGit(m, child(work, ".git"), false);
  }
  args = std::move(m.args);

  if (!workWritable) args.emplace_back("--unshare-net");  // a command that only reads connects nowhere
  if (!tmpTargets.empty()) args.insert(args.end(), {"--setenv", "TMPDIR", tmpTargets.front()});
  args.insert(args.end(), {"--unshare-pid", "--die-with-parent", "--new-session"});
  return {std::move(args), false, std::move(m.placeholders)};
}

SandboxProfile profile(std::string_view workDir, SandboxPolicy policy) {
  return profile(workDir, files::privateTempFolder().string(), policy);
}

std::vector<std::string> argv(const std::string& shell, const std::string& command, const SandboxProfile* profile) {
  if (!profile) return {shell, "-c", command};
  std::vector<std::string> out;
  out.reserve(profile->args.size() + 5);
  out.emplace_back(execPath);
  out.insert(out.end(), profile->args.begin(), profile->args.end());
  out.insert(out.end(), {"--", shell, "-c", command});
  return out;
}

PlaceholderHold::PlaceholderHold(const SandboxProfile* profile) {
  if (!profile) return;
  std::lock_guard guard(placeholderLock);
  auto& made = madePlaceholders();
  for (const SandboxPlaceholder& placeholder : profile->placeholders) {
    if (auto found = made.find(placeholder.path); found != made.end()) {
      ++found->second.holders;
      held.push_back(placeholder.path);
      continue;
    }
    // Made without following a link and never over something that is there.
    struct stat st{};
    if (placeholder.folder) {
      if (::mkdir(placeholder.path.c_str(), 0755) != 0 || ::lstat(placeholder.path.c_str(), &st) != 0) continue;
    } else {
      const int fd = ::open(placeholder.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0) continue;
      const bool written = ::write(fd, placeholder.content.data(), placeholder.content.size()) ==
                           static_cast<ssize_t>(placeholder.content.size());
      const bool known = ::fstat(fd, &st) == 0;
      ::close(fd);
      if (!known || !written) {
        if (known) ::unlink(placeholder.path.c_str());
        continue;
      }
    }
    made[placeholder.path] = {1, st.st_dev, st.st_ino, placeholder.folder, st.st_size, st.st_ctim};
    held.push_back(placeholder.path);
  }
}

PlaceholderHold::~PlaceholderHold() {
  std::lock_guard guard(placeholderLock);
  auto& made = madePlaceholders();
  // What a placeholder holds goes first.
  for (auto path = held.rbegin(); path != held.rend(); ++path) {
    const auto found = made.find(*path);
    if (found == made.end() || --found->second.holders > 0) continue;
    const MadePlaceholder mine = found->second;
    made.erase(found);
    struct stat st{};
    if (::lstat(path->c_str(), &st) != 0 || st.st_dev != mine.device || st.st_ino != mine.inode) continue;
    if (mine.folder) {
      if (S_ISDIR(st.st_mode)) ::rmdir(path->c_str());  // only when empty
    } else if (S_ISREG(st.st_mode) && st.st_size == mine.size && st.st_ctim.tv_sec == mine.changed.tv_sec &&
               st.st_ctim.tv_nsec == mine.changed.tv_nsec) {
      // The change time tells a file made anew under an inode number that came back from this one.
      ::unlink(path->c_str());
    }
  }
}

std::string noteViolation(std::string output) {
  static constexpr std::string_view phrases[] = {"operation not permitted", "read-only file system",
                                                 "read only file system", "bwrap:", "device or resource busy"};
  std::string lower = asciiLower(output);
  for (auto phrase : phrases) {
    if (lower.find(phrase) != std::string::npos) {
      output += "\n[sandbox: possible policy violation in output]";
      return output;
    }
  }
  return output;
}

}  // namespace quv::sandbox
