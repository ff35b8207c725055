// Whether a repository's own git configuration (its local and worktree files and every file they
// include) names a program that git runs for commands that only read: diff.external, a diff driver's
// command or textconv, a filter's clean, smudge or process. The configuration is read with a bounded
// `git config --list` (which runs no program) and the answer kept until one of the files changes.
#pragma once

#include <optional>
#include <string>

namespace quv::git_repo_programs {

// Nothing when the configuration could not be read within its bounds; the caller then takes the answer
// as yes. Where git finds no repository, none is named.
std::optional<bool> namesPrograms(const std::string& folder);

// Whether one configuration key (as git lists it, any letter case) names such a program.
bool isProgramKey(const std::string& key);

}  // namespace quv::git_repo_programs
