// The agent ID a workflow session acts under: the one the caller gives, else the project's personal settings
// file, else the IDs the project record registers for the GitLab user; when none, a suggestion. Writes
// nothing.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/pack/workflow_record.h"

namespace quv::workflow::WorkflowInit {

inline constexpr std::string_view localConfigPath = ".quv/config.local.json";

struct AgentIDChoice {
  std::string id;      // empty when none was settled
  std::string source;  // "session_agent", ".quv/config.local.json", "record", or empty
  WorkflowCheckResult result;  // "agent-id": passed, or blocked with one finding
};

// The first source that gives an ID. A personal settings file that is no JSON, or holds no
// workflow.agent_id, counts as absent; one that cannot be read, or holds an ID of another form, blocks.
AgentIDChoice agentID(const std::optional<std::string>& given, const std::filesystem::path& dir,
                      const std::optional<std::string>& user, const std::map<std::string, WorkflowRecord::Agent>& registered);

// Two upper-cased ASCII letters or digits of the user name (padded with "X"), then 01 to 99: the first not in
// `taken`; empty when the name has none of those characters or all 99 are taken.
std::string suggestAgentID(std::string_view user, const std::set<std::string>& taken);

}  // namespace quv::workflow::WorkflowInit
