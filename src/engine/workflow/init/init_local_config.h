// The personal agent configuration plan: the agent ID in the project's local settings file
// ".quv/config.local.json" (never committed), and the line that makes git ignore that file. Plans only.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/workflow/init/init_agent_id.h"
#include "engine/workflow/init/init_plan.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow::WorkflowInit {

inline constexpr std::string_view gitignorePath = ".gitignore";
inline constexpr std::string_view gitignoreLine = "/.quv/config.local.json";

// The local settings file's item: created with {"workflow": {"agent_id": …}} (0600), left when it holds
// the ID, given the ID when it holds none; refused when it is tracked, is no JSON object, or holds another ID.
std::expected<Item, PlanError> planLocalConfig(const Input& input);
// The ".gitignore" item that adds the line, or nothing when git already ignores the settings file.
std::expected<std::optional<Item>, PlanError> planGitignore(const Input& input);

// The object with its keys sorted by UTF-8 bytes at every level, pretty-printed, then one line feed.
std::string marshalObject(const JObject& object);

}  // namespace quv::workflow::WorkflowInit
