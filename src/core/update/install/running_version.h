// The version folders of running programs. A quv holds the folder it runs from under a shared lock from the
// first thing it does at start; before that (while the kernel and the dynamic loader start it) the folder is
// known to be in use only as the one holding the file the kernel runs, /proc/<pid>/exe, which the removal of a
// version folder looks at too. So another start's clean-up never takes the folder of a program that runs or is
// starting.
#pragma once

#include <filesystem>
#include <string>

#include "engine/base/files.h"

namespace quv::running_version {

// This process's hold on the version folder its own file (/proc/self/exe) is in, when that file is
// `<root>/versions/<v>/bin/quv` of an install: a shared lock on the folder, proven to be the folder that holds
// this very file (a clean-up's brief exclusive lock is waited for). Empty when the program is not installed.
files::UniqueFd holdOwn();

// Whether a live process runs `bin/quv` of the folder open at `folder`, by device and inode.
bool inUse(int folder);

// Removes the entry `name` of the versions folder `versions` unless a quv holds it (a lock on the folder) or a
// live process runs its `bin/quv`. A version's folder is first renamed to a leftover name, where no start can
// find it any more, and given its name back when a process started from it meanwhile. An entry that is no
// folder goes. False when it was left.
bool removeUnlessUsed(const std::filesystem::path& versions, const std::string& name);

}  // namespace quv::running_version
