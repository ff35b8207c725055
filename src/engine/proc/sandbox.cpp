#include "engine/proc/sandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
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

// Keeps a path read-only: the existing thing is bound onto itself read-only; a missing folder under a
// writable parent gets an empty read-only mount so nothing can be created there.
void protect(std::vector<std::string>& args, const std::string& path, bool parentWritable, bool isFolder) {
  if (kindOf(path) != Kind::missing) {
    bind(args, "--ro-bind", path);
  } else if (isFolder && parentWritable) {
    args.insert(args.end(), {"--tmpfs", path, "--remount-ro", path});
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
void protectGit(std::vector<std::string>& args, const std::string& git, bool workWritable, int depth = 0) {
  switch (kindOf(git)) {
    case Kind::missing:
      return;
    case Kind::file:
      bind(args, "--ro-bind", git);
      return;
    case Kind::folder:
      break;
  }
  // A mount point cannot be renamed or removed, so the folder stays where it is.
  if (depth == 0) bind(args, workWritable ? "--bind" : "--ro-bind", git);
  const bool gitWritable = workWritable && ::access(git.c_str(), W_OK) == 0;
  protect(args, child(git, protected_files::gitHooksFolder), gitWritable, true);
  for (std::string_view file : protected_files::gitFolderFiles()) protect(args, child(git, file), gitWritable, false);
  if (depth >= 8) return;
  std::error_code error;
  for (const char* below : {"modules", "worktrees"}) {
    const std::string folder = child(git, below);
    if (kindOf(folder) != Kind::folder) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (!entry.is_directory(error) || entry.is_symlink(error)) continue;
      const std::string path = entry.path().string();
      if (std::string_view(below) == protected_files::gitModulesFolder) {
        protectGit(args, path, workWritable, depth + 1);
      } else {
        for (std::string_view file : protected_files::gitWorktreeFiles()) {
          protect(args, child(path, file), gitWritable, false);
        }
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

std::string lowerName(std::string_view name) { return asciiLower(name); }

bool inNames(std::span<const std::string_view> names, std::string_view lower) {
  return std::find(names.begin(), names.end(), lower) != names.end();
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
      const std::string lower = lowerName(name);
      const bool link = entry.is_symlink(error);
      const bool isFolder = !link && entry.is_directory(error);
      if (name == ".git") {
        if (depth > 0) out.gitEntries.push_back(entry.path().string());
        continue;
      }
      bool kept = false, managed = false;
      for (const auto& group : protected_files::runFileGroups()) {
        const bool named = (isFolder && inNames(group.folders, lower)) || (!isFolder && inNames(group.files, lower));
        bool pathed = false;
        for (std::string_view pair : group.paths) {
          const std::size_t slash = pair.find('/');
          pathed = pathed || (isFolder && pair.substr(0, slash) == lower &&
                              kindOf(child(entry.path().string(), pair.substr(slash + 1))) == Kind::folder);
          if (pathed && group.sandboxKeeps) {
            out.keptReadOnly.push_back(child(entry.path().string(), pair.substr(slash + 1)));
          }
        }
        if (named && group.sandboxKeeps) kept = true;
        if (named && isFolder) managed = true;
      }
      if (kept && !link) out.keptReadOnly.push_back(entry.path().string());
      if (isFolder && !managed && lower != ".quv") queue.emplace_back(entry.path().string(), depth + 1);
    }
  }
  return out;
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

  for (const auto& quv : mountTargets(quvPaths(workDir))) {
    auto parent = quv.substr(0, quv.rfind('/'));
    protect(args, quv, workWritable && ::access(parent.empty() ? "/" : parent.c_str(), W_OK) == 0, true);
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
    for (const auto& work : workTargets) protectGit(args, child(work, ".git"), true);
    for (const auto& git : found.gitEntries) protectGit(args, git, true);
    for (const auto& path : found.keptReadOnly) bind(args, "--ro-bind", path);
  } else {
    for (const auto& work : workTargets) protectGit(args, child(work, ".git"), false);
  }

  if (!workWritable) args.emplace_back("--unshare-net");  // a command that only reads connects nowhere
  if (!tmpTargets.empty()) args.insert(args.end(), {"--setenv", "TMPDIR", tmpTargets.front()});
  args.insert(args.end(), {"--unshare-pid", "--die-with-parent", "--new-session"});
  return {std::move(args)};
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
