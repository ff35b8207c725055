// The one description of what the permission gate protects and the shell sandbox keeps read-only: the
// files and folders of a git folder that git runs or follows, and the files other tools run or import on
// their usual commands, grouped by the tool that runs them. The gate asks before any of them is written;
// the sandbox keeps read-only the groups whose files the usual commands of the project never write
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

struct RunFileGroup {
  std::string_view tool;                      // what runs or imports them
  std::span<const std::string_view> files;    // file names, any letter case
  std::span<const std::string_view> folders;  // folder names: everything below counts
  std::span<const std::string_view> paths;    // two names, a folder and one inside it ("a/b")
  bool sandboxKeeps = false;                  // the shell sandbox keeps them read-only
};

// Every group, in a fixed order.
std::span<const RunFileGroup> runFileGroups();

}  // namespace quv::protected_files
