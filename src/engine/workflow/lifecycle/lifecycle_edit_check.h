// The judgement of one issue edit as a lifecycle transaction: checkEdit gives the outcome, run reports it as
// the "issue-lifecycle" and "issue-revision" results, validate reads an edit document first. Pure functions;
// nothing throws, every malformed input becomes a result.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/lifecycle/lifecycle_edit.h"
#include "engine/workflow/lifecycle/lifecycle_outcome.h"

namespace quv::workflow::Lifecycle {

// The actor of every edit read from a document.
inline constexpr std::string_view validateActor = "quv:validate-lifecycle";

// Whether the edit is an allowed lifecycle transaction, which one, and for a block or a resume the record
// to write.
LifecycleOutcome checkEdit(const LifecycleEdit& edit);
// The lifecycle result, then the contract revision result.
std::vector<WorkflowCheckResult> run(const LifecycleEdit& edit);

// An edit document (one JSON object) read into an edit, or the message of the first field it could not
// read, worded as Go's JSON decoder words it.
std::expected<LifecycleEdit, std::string> decodeEdit(std::string_view bytes);
// decodeEdit, then run; an unreadable document gives both results blocked with "unreadable_input".
std::vector<WorkflowCheckResult> validate(std::string_view bytes);

}  // namespace quv::workflow::Lifecycle
