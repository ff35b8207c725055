// Whether a repository's own git configuration names a program that git runs for commands that only read:
// diff.external, a diff driver's command or textconv, a filter's clean, smudge or process. Read are the
// configuration of the repository and of every submodule git would visit from it (each populated gitlink of
// its index, and theirs in turn), each with its local and worktree files and every file they include, as
// git lists them (`git config --list --includes`, which runs no program, with the includes' conditions
// decided by git). The answer is kept until a file it rests on appears, changes or goes: every file listed,
// every file an include names (whether its condition holds or not; "~/" and relative paths resolved as git
// resolves them), the git folders' config, config.worktree, commondir, HEAD and index files, the ".git" of
// each gitlink, and the user's and the system's files, whose remote URLs a "hasconfig:" condition reads.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quv::git_repo_programs {

// Nothing when the configuration could not be read within its bounds (the time, the bytes of a listing, the
// number and depth of submodules, the files to watch) or where an include's file cannot be told; the
// caller then takes the answer as yes. Where git finds no repository, none is named.
std::optional<bool> namesPrograms(const std::string& folder);

// Whether one configuration key (as git lists it, any letter case) names such a program.
bool isProgramKey(const std::string& key);

// An answer resting on a file that changed less than this before the check began is given but not kept
// (file times are coarse: git may have read it before or after a change in the same tick); 1 s unless a
// test that changes files in quick steps sets it lower.
void setKeepAfterForTests(std::chrono::nanoseconds slack);

}  // namespace quv::git_repo_programs
