// The read-only view of a project's merge requests: the open ones, or one by number, as JSON text.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "engine/workflow/gitlab/mr_platform.h"
#include "engine/workflow/mr/mr_report.h"

namespace quv::workflow::WorkflowMR {

// iid below 1: {"mode":"list","merge_requests":[…]} (the list only when there is one open); else
// {"mode":"show","merge_request":{…}}. A failed read is an MRFailure naming what could not be read.
std::expected<std::string, MRFailure> status(const gitlab::MRPlatform& platform, std::int64_t iid);

}  // namespace quv::workflow::WorkflowMR
