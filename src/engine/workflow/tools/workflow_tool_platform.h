// What the merge-request and pipeline tools reach GitLab and git through: the platform of one project folder
// and the folder's checked-out branch, both replaceable for tests.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/workflow/gitlab/mr_platform.h"

namespace quv::workflow {

// The GitLab access of one project folder; a stop ends the glab run under way. Callable from any thread.
using MRPlatformFactory =
    std::function<std::shared_ptr<const gitlab::MRPlatform>(const std::filesystem::path& folder, std::stop_token)>;

// A GitLabClient over glab with the process environment of the moment, working in the folder.
MRPlatformFactory defaultMRPlatform();

// The branch checked out in a folder: git's "rev-parse --abbrev-ref HEAD"; nothing when git cannot start or
// fails, for an empty answer and for a detached head.
std::optional<std::string> gitBranch(const std::filesystem::path& folder);

}  // namespace quv::workflow
