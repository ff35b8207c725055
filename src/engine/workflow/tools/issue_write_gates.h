// IssueWriteGates: the checks that must pass before a workflow tool writes to a project's issues (a publish,
// an edit, a note, a close): the project is sealed (the Bootstrap Gate), and the session's agent ID is
// registered in the project record by the very GitLab user glab acts as. Every outcome is a result; nothing
// throws.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/lifecycle/issue_platform.h"
#include "engine/workflow/pack/workflow_error.h"
#include "engine/workflow/pack/workflow_pack_content.h"
#include "engine/workflow/pack/workflow_record.h"

namespace quv::workflow {

struct IssueWriteGates {
  // The platform of the project, the session's agent ID and the project's top folder; callable from any
  // thread at once.
  using Check = std::function<std::vector<WorkflowCheckResult>(IssuePlatform& platform, std::string_view agent,
                                                               const std::filesystem::path& dir)>;
  // The user name of the account GitLab is reached as.
  using CurrentUser = std::function<IssuePlatform::Result<std::string>()>;
  // What reading the project record gave: a record, none, or the reading's error.
  using RecordRead = std::expected<std::optional<WorkflowRecord>, WorkflowError>;

  static constexpr std::string_view gateCheck = "bootstrap-gate";

  Check check;

  // The seal judged with the pack's seal inputs; only when it is complete, the record read and the agent
  // checked: [gate] or [gate, agent]. The pack must outlive the gates.
  static IssueWriteGates bootstrapped(const WorkflowPackContent& content);

  // The "agent-registry" result of the project record for the session's agent ID. GitLab is asked for the
  // current user only once the record has an entry for the ID.
  static WorkflowCheckResult checkAgent(const RecordRead& record, std::string_view session,
                                        const CurrentUser& currentUser);
};

}  // namespace quv::workflow
