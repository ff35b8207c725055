// Opening a merge request: the description from a file, the source and target branches settled (feature
// branches go to the integration branch when the project has one), a preview, and (unless only planning) the
// creation, read back to confirm that GitLab recorded what was asked.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <utility>

#include "engine/workflow/gitlab/mr_platform.h"
#include "engine/workflow/mr/mr_report.h"

namespace quv::workflow::WorkflowMR {

// The target for a source branch and a one-line reason (empty when the choice needs none); fails only when the
// default branch cannot be read.
std::expected<std::pair<std::string, std::string>, gitlab::Failure> chooseTarget(const gitlab::MRPlatform& platform,
                                                                                 const std::string& source);
// The message of a failed creation; when GitLab does not know the source branch, with the push to run first.
std::string createFailedMessage(const gitlab::Failure& error, const std::string& source);

// Never fails: the report (mode "create") carries one "mr-write" result. An empty `source` is the current
// branch of `project` by `branch`; an empty `target` is chosen by chooseTarget.
Report create(const gitlab::MRPlatform& platform, const std::string& title, const std::string& bodyFile,
              const std::string& source, const std::string& target, bool plan, const std::filesystem::path& project,
              const BranchLookup& branch);

}  // namespace quv::workflow::WorkflowMR
