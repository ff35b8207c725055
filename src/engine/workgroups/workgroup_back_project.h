// New member projects ("<role>=new:<name>"): where a project goes and what it is called, its creation through
// the new-project flow, and hiding member folders that lie inside the orchestrator's repository in that
// repository's info/exclude.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/newproject/workflow_new.h"
#include "engine/workgroups/workgroup_back.h"

namespace quv::workgroup_back {

// Changes `place` when the project claims its new group. `cwd` is normalised.
std::expected<NewProject, Problem> newProject(Place& place, std::string_view cwd, std::string_view role,
                                              std::string_view spec, const std::function<std::string()>& agentID);
// Four of "A"-"Z", "0"-"9", uniformly from the kernel's random source.
std::string randomAgentID();

// The new-project flow of one folder; empty in a build without the workflow pack.
using ProjectFlow = std::function<workflow::workflow_new::Report(const workflow::workflow_new::Request&)>;
// Absent once the project exists in its folder; otherwise why it does not.
std::optional<std::string> makeProject(const ProjectFlow& flow, const NewProject& project);
std::optional<std::string> failure(const workflow::workflow_new::Report& report);

// The entries written to the exclude file of the repository holding `root`; empty when nothing was written.
std::vector<std::string> excludeFromParent(std::string_view root, const std::vector<std::string>& dirs,
                                           std::stop_token stop = {});
std::vector<std::string> addExcludes(std::string_view top, std::string_view gitDir,
                                     const std::vector<std::string>& dirs);

}  // namespace quv::workgroup_back
