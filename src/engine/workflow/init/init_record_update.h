// One change to an existing project record, applied by reading it, changing the parsed record and putting
// the rewritten file in place in one rename, refused when the file changed in between.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>

#include "engine/workflow/pack/workflow_error.h"
#include "engine/workflow/pack/workflow_record.h"

namespace quv::workflow::WorkflowInit {

// Reads `dir`/.quv/workflow.json (a regular file; a link or FIFO counts as unreadable, and a `.quv` that is a
// link is refused as the plan writer refuses it), applies `change`,
// and replaces the file with the record's canonical bytes, keeping its mode, only while it still holds the
// bytes first read. The parser's error passes through; the other failures are messages.
std::expected<void, WorkflowError> updateRecord(const std::filesystem::path& dir,
                                                const std::function<void(WorkflowRecord&)>& change);

}  // namespace quv::workflow::WorkflowInit
