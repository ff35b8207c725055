// IssueCheck::run: the one entry point of the issue checks. Three validators judge one input, always in
// this order: the contract against the JSON Schema of its declared version ("issue-schema"), the contract
// against the taxonomy and the contract rules ("issue-contract"), and the fields document against the
// authoring rules ("issue-authoring"). A missing or unreadable input blocks or skips the validators that
// need it and touches no other; nothing throws.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/issue_check_sources.h"
#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow::IssueCheck {

// [schema result, contract result, authoring result]. A contract that is not JSON but holds the block's
// start marker is read as an issue body, its contract taken from the block.
std::vector<WorkflowCheckResult> run(const IssueCheckSources& sources, const IssueCheckInput& input);

// The "issue-schema" result of a parsed contract, against the schema of its "schema_version".
WorkflowCheckResult validateSchema(const IssueCheckSources& sources, const JV& instance);

// The schema at `path`, read and compiled afresh, or the blocked "issue-schema" result saying why not.
std::expected<JSchema, WorkflowCheckResult> loadSchema(const IssueCheckSources& sources, std::string_view path);

}  // namespace quv::workflow::IssueCheck
