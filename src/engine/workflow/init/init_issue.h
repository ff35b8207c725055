// The initialization Issue and the init preview: the Issue body filled from the pack's template and the
// initialization record, the one exchange that creates the Issue and proves GitLab kept it, the result
// comment posted on it at the end, and the text of the planned file changes shown before the user's yes.
#pragma once

#include <cstdint>
#include <expected>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/init/bootstrap_gate.h"
#include "engine/workflow/init/init_git.h"
#include "engine/workflow/init/init_plan.h"
#include "engine/workflow/init/initialization_record.h"
#include "engine/workflow/json/line_diff.h"
#include "engine/workflow/pack/workflow_error.h"

namespace quv::workflow::WorkflowInit {

inline constexpr std::string_view issueCheck = "initialization-issue";
inline constexpr std::string_view issueTitlePrefix = "New Target Project Initialization — ";

// The template with its 14 placeholders filled in their fixed order, values as they are; a message quoting
// the first "{{" piece that is left.
std::expected<std::string, WorkflowError> issueBody(std::string_view templateText,
                                                    const WorkflowInitialization::Record& record);

struct CreatedIssue {
  std::int64_t iid = 0;  // 0 when none was created
  WorkflowCheckResult result;  // "initialization-issue"
};
// Creates the Issue without labels and reads it back: the title must be the one sent and the body the same
// by its digest. Blocked when the creation fails, failed when the read-back does.
CreatedIssue createIssue(const Issues& issues, const std::string& title, const std::string& body,
                         std::stop_token stop = {});

// The comment on the Issue: the record's state, mode and rollback revision, the gate's state and project_id,
// a table of the checks, and the closing sentence.
std::string resultComment(const WorkflowInitialization::Record& record, const WorkflowBootstrap::Status& gate,
                          const std::vector<WorkflowCheckResult>& results);

// The planned file changes grouped by action, a skipped file with its difference from the pack's bytes.
std::string previewText(const Plan& plan, std::string_view pack);
// The lines under a skipped file: the counts, the first six changed lines masked, and how many more changed.
std::string previewDiff(const BodyDiff& diff);

}  // namespace quv::workflow::WorkflowInit
