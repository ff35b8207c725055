// The one description of what the permission gate protects and the shell sandbox keeps read-only: the
// files and folders of a git folder that git runs or follows, and the files other tools run or import on
// their usual commands, grouped by the tool that runs them, with the files the workflow's gates and the
// project's CI trust, in the spellings the workflow tools write them. The gate asks before any of them is
// written; the sandbox keeps read-only the groups whose files the usual commands of the project never write
// themselves (package managers and build generators rewrite manifests, lock files and build files).
#pragma once

#include <span>
#include <string_view>

namespace quv::protected_files {

// Inside a git folder: entries git runs (hooks) or reads its configuration and its other folders from.
// Paths relative to the git folder; "*" stands for one name (a submodule's or a worktree's folder).
inline constexpr std::string_view gitHooksFolder = "hooks";
std::span<const std::string_view> gitFolderFiles();    // "config", "config.worktree", "commondir", …
// Folders below a git folder that are git folders of their own (submodules), as "modules".
inline constexpr std::string_view gitModulesFolder = "modules";
inline constexpr std::string_view gitWorktreesFolder = "worktrees";
std::span<const std::string_view> gitWorktreeFiles();  // in each worktrees/<name>: "config.worktree", …

// The files the workflow's gates and the project's CI trust, relative to a workflow project's folder, as
// the workflow tools write them: the project record, the pack folder with the seal files and the pack's
// rules and schemas, the initialization record, the bootstrap entry, the CI job, the issue templates and
// the label policy.
namespace workflow {
inline constexpr std::string_view record = ".quv/workflow.json";
inline constexpr std::string_view packFolder = ".agent-workflow";
inline constexpr std::string_view sealBinding = ".agent-workflow/project.yaml";
inline constexpr std::string_view sealLock = ".agent-workflow/lock.yaml";
inline constexpr std::string_view initializationRecord = "PROJECT-INITIALIZATION.md";
inline constexpr std::string_view bootstrapEntry = "BOOTSTRAP.md";
inline constexpr std::string_view ciJob = ".gitlab/ci/workflow.yml";
inline constexpr std::string_view issueTemplates = ".gitlab/issue_templates";
inline constexpr std::string_view labelPolicy = ".gitlab/label-projection-project-policy.json";
}  // namespace workflow

// Names are compared ignoring ASCII letter case; they are spelled as the tools that read them spell them,
// and that spelling is the one the sandbox holds a missing entry's place with.
struct RunFileGroup {
  std::string_view tool;                      // what runs or imports them
  std::span<const std::string_view> files;    // file names
  std::span<const std::string_view> folders;  // folder names: everything below counts
  std::span<const std::string_view> paths;    // names joined by "/", met one after another ("a/b", "a/b/c");
                                              // everything below counts
  bool sandboxKeeps = false;                  // the shell sandbox keeps them read-only
};

// Whether a name of the table is `name`, ignoring ASCII letter case.
bool sameName(std::string_view tableName, std::string_view name);

// Every group, in a fixed order.
std::span<const RunFileGroup> runFileGroups();

}  // namespace quv::protected_files
