// The new-project run: twenty steps in a fixed order, each finished before the next, stopping at the first
// that does not pass. It never throws and never undoes anything: what it made stays, and `next` says how to
// finish by hand.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "engine/workflow/gitlab/gitlab_failure.h"
#include "engine/workflow/newproject/workflow_new.h"
#include "engine/workflow/newproject/workflow_new_env.h"

namespace quv::workflow::workflow_new {

Report run(const Env& env, const Request& request, std::stop_token stop = {});

// Where the project goes, or the blocked "gitlab-namespace" result to report.
std::variant<workflow_new_core::Place, WorkflowCheckResult> choosePlace(
    const WorkflowNewPlatform& platform, const workflow_new_core::Me& me,
    const std::optional<workflow_new_core::Choice>& choice);
// Whether the folder may hold the new project: no entries at all (hidden ones count); a folder that cannot
// be listed passes only when nothing is there and it may be created.
bool isEmptyDir(const std::filesystem::path& dir, bool mayCreate);
// A GitLab user name: not empty, ASCII letters, digits, "-", "." and "_".
bool validUser(std::string_view name);
// A GitLab failure as a blocked step result with one masked, one-line finding.
WorkflowCheckResult platformResult(std::string_view step, const gitlab::Failure& failure);
// The text of a failed CI-variable step.
std::string variableFailure(const gitlab::Failure& failure);

}  // namespace quv::workflow::workflow_new
