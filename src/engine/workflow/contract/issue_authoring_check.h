// IssueCheck::validateAuthoringDocument: the "issue-authoring" validator over a fields document's bytes.
#pragma once

#include <string_view>

#include "engine/workflow/contract/issue_check_sources.h"
#include "engine/workflow/contract/workflow_check_result.h"

namespace quv::workflow::IssueCheck {

// Blocked when the rules or the document cannot be read, failed with one finding per broken rule, else
// passed. The rules are read afresh on every call.
WorkflowCheckResult validateAuthoringDocument(const IssueCheckSources& sources, std::string_view bytes);

}  // namespace quv::workflow::IssueCheck
