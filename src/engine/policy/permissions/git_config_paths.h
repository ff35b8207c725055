// Where git finds the configuration it reads, worked out as git works it out: a work tree's git folder
// (a ".git" folder, or a ".git" file naming one, and the common folder a linked worktree shares), the file an
// include names (a "~/" or "~user/" path, an absolute one, or one relative to the including file's folder),
// and the user's and the system's files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/proc/process_spawn.h"

namespace quv::git_config_paths {

struct Repository {
  std::string workTree;   // the folder holding ".git"
  std::string gitDir;     // its git folder: config.worktree, HEAD and the index live here
  std::string commonDir;  // the folder a linked worktree shares with the main one: config lives here
  friend bool operator==(const Repository&, const Repository&) = default;
};

// The repository whose ".git" is in `workTree`: a folder, or a file "gitdir: <path>" (relative to
// `workTree`), with "commondir" in the git folder naming the common folder (relative to the git folder).
// Nothing when there is none, it cannot be read, or git would not take the folder for a git folder (no
// HEAD, no objects or refs folder).
std::optional<Repository> repositoryAt(const std::string& workTree);

// The file that include.path or includeIf.<condition>.path = `value` names in the file `including` (an
// absolute path): "~" and "~/…" from HOME, "~user/…" from that user's home folder, an absolute path as it
// is, anything else relative to the including file's folder. Nothing where git would fail to expand it
// (no HOME, an unknown user) or where it depends on where git is installed ("%(prefix)/…").
std::optional<std::string> includeTarget(std::string_view value, const std::string& including, const Environment& env);

// The files git may read beside a repository's own, whether they exist or not: GIT_CONFIG_GLOBAL, the XDG
// file ($XDG_CONFIG_HOME/git/config, else ~/.config/git/config), ~/.gitconfig, GIT_CONFIG_SYSTEM and
// /etc/gitconfig (all of them, whichever the variables select).
std::vector<std::string> userAndSystemFiles(const Environment& env);

}  // namespace quv::git_config_paths
