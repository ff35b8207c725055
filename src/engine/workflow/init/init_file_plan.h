// The init file plan: for every project file of the pack, the personal settings file, ".gitignore" and the
// project record, what init would do and the exact bytes. Only a plan without findings can be written.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/protected_files.h"
#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/init/init_plan.h"
#include "engine/workflow/pack/workflow_error.h"
#include "engine/workflow/pack/workflow_pack_content.h"

namespace quv::workflow::WorkflowInit {

inline constexpr std::string_view labelPolicyPack = "quv/label-projection-project-policy.json";
inline constexpr std::string_view labelPolicyProject = protected_files::workflow::labelPolicy;
inline constexpr std::string_view agentsPath = "AGENTS.md";
inline constexpr std::string_view planCheck = "plan";

// The pack's entries of kind "seed" or "label-policy" as files (the label policy seed at its project path,
// AGENTS.md as a region), their corrected bytes, sorted by comparePaths.
std::expected<std::vector<File>, WorkflowError> packFiles(const WorkflowPackContent& content);

// The label policy seed with its one placeholder line given the project ID.
std::expected<std::string, WorkflowError> fillLabelPolicy(std::string_view bytes, std::string_view id);

// Piece by piece ("/"-separated) in UTF-8 byte order; a path before the paths below it.
int comparePaths(std::string_view a, std::string_view b);

// "sha256:" and the hex SHA-256 of the bytes.
std::string digest(std::string_view bytes);

// One pack file's item.
std::expected<Item, PlanError> planFile(const Input& input, const File& file);

struct Prepared {
  std::optional<Plan> plan;    // none when there are findings
  WorkflowCheckResult result;  // "plan"
};
// The whole plan: the agent ID's form alone first, then every finding collected.
Prepared prepare(const Input& input);

}  // namespace quv::workflow::WorkflowInit
