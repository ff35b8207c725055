#include "engine/proc/sandbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "engine/base/files.h"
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

  for (const auto& work : workTargets) {
    std::string git = child(work, ".git");
    switch (kindOf(git)) {
      case Kind::missing:
        break;
      case Kind::file:  // a gitfile naming the repository elsewhere
        bind(args, "--ro-bind", git);
        break;
      case Kind::folder: {
        // A mount point cannot be renamed or removed, so .git stays where it is.
        bind(args, workWritable ? "--bind" : "--ro-bind", git);
        bool gitWritable = workWritable && ::access(git.c_str(), W_OK) == 0;
        protect(args, git + "/hooks", gitWritable, true);
        protect(args, git + "/config", gitWritable, false);
        protect(args, git + "/commondir", gitWritable, false);
        break;
      }
    }
  }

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
