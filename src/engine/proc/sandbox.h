// The shell command sandbox on Linux: bubblewrap runs the shell with the whole file system readable
// and writes allowed only in the private temporary folder and, by policy, the working folder; the
// project's .quv folder, every git folder's hooks, configuration and linking files (nested repositories
// and submodules included) and the files other tools run that protected_files keeps stay read-only, and
// git folders cannot be moved or removed. Such an entry that does not exist yet gets a placeholder for the
// run, so it cannot be made either. The read-only profile has no network.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/sandbox_policy.h"

namespace quv {

// A protected entry that was missing when the profile was made: the run makes it on the host (an empty
// folder, or a file with `content`) and the profile mounts over it read-only.
struct SandboxPlaceholder {
  std::string path;
  bool folder = false;
  std::string content;
  bool operator==(const SandboxPlaceholder&) const = default;
};

// The arguments given to bubblewrap before the shell (its "profile").
struct SandboxProfile {
  std::vector<std::string> args;
  // The working folder was too large to look through for git folders in time: the command gets the
  // read-only profile.
  bool narrowed = false;
  // Made before the run and removed after it by a PlaceholderHold, parents before what they hold.
  std::vector<SandboxPlaceholder> placeholders;
  bool operator==(const SandboxProfile&) const = default;
};

namespace sandbox {

inline constexpr std::string_view execPath = "/usr/bin/bwrap";
inline constexpr std::string_view notFoundReason = "bwrap not found";
inline constexpr std::string_view cannotRunReason = "bwrap cannot create a sandbox here";

struct Detection {
  bool available = false;
  std::string reason;  // empty when available
};

// Whether bubblewrap exists and can confine a trial command (it can be installed and still fail where
// user namespaces are blocked).
Detection detect();
// The result of detect(), worked out once per process.
const Detection& detected();
void resetDetectionForTests();
// True when the policy is not off and bubblewrap works here.
bool isOn(SandboxPolicy policy);

// The word of a policy in the status bar: "off", "read-only", "workspace-write".
std::string_view statusWord(SandboxPolicy policy);
// The policy of a permission mode given by its stored text: plan reads only, bypassPermissions is
// unconfined, every other mode may write in the working folder.
SandboxPolicy policyForMode(std::string_view permissionMode);
std::string statusText(std::string_view permissionMode, const Detection& detection);
// What the shell tool appends when it ran without the sandbox.
std::string unavailableNotice(const Detection& detection);
inline constexpr std::string_view narrowedNotice =
    "(sandbox: the folder is too large to look through for git folders in time \u2014 ran read-only)";
inline constexpr std::string_view failedToStartNotice = "(sandbox failed to start \u2014 ran without OS isolation)";

// The forms of a folder path: the path without trailing "/", then its real path when that differs.
std::vector<std::string> paths(std::string_view path);
// The forms of the working folder's ".quv" folder.
std::vector<std::string> quvPaths(std::string_view workDir);

SandboxProfile profile(std::string_view workDir, std::string_view tmpDir, SandboxPolicy policy);
// The same with this process's private temporary folder as the writable temporary folder.
SandboxProfile profile(std::string_view workDir, SandboxPolicy policy);
// The shell with "-c" and the command, behind bubblewrap and its profile when one is given.
std::vector<std::string> argv(const std::string& shell, const std::string& command, const SandboxProfile* profile);

// Holds a profile's placeholders on the host for one run: makes those still missing before it and, once the
// last overlapping run that holds one ends, removes each it made that is still as it made it (the same
// file with its size unchanged, an empty folder). What someone else put at such a path is left alone.
class PlaceholderHold {
 public:
  explicit PlaceholderHold(const SandboxProfile* profile);
  ~PlaceholderHold();
  PlaceholderHold(const PlaceholderHold&) = delete;
  PlaceholderHold& operator=(const PlaceholderHold&) = delete;

 private:
  std::vector<std::string> held;
};

// The output with a note appended when it shows signs of a refused write.
std::string noteViolation(std::string output);

}  // namespace sandbox
}  // namespace quv
