// Locks on the folders of an install, which tell every running quv what another one still uses: a running
// program holds its version folder under a shared lock, a download holds its work folder under an exclusive
// one, and the start-up clean-up removes a folder only while it holds the folder's exclusive lock itself. The
// locks are `flock`s on descriptors of the folders, so they go when their process ends, however it ends.
#pragma once

#include <filesystem>

#include "engine/base/files.h"

namespace quv::folder_locks {

// A shared lock on `folder`, held for as long as the descriptor lives; empty when it cannot be had.
files::UniqueFd holdShared(const std::filesystem::path& folder);

// Removes `folder` (and what is inside) unless another open descriptor holds a lock on it; an entry that is
// no folder (a stray file or link) cannot be held and goes. False when it was left.
bool removeUnlessHeld(const std::filesystem::path& folder);

}  // namespace quv::folder_locks
