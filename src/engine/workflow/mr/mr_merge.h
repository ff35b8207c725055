// Merging one merge request: read it, run the four merge checks, preview, and (unless only planning) ask GitLab
// to merge now or once the pipeline succeeds, at the head SHA that was read and judged, then read it back.
#pragma once

#include <cstdint>
#include <string>

#include "engine/workflow/gitlab/mr_platform.h"
#include "engine/workflow/mr/mr_report.h"

namespace quv::workflow::WorkflowMR {

// Never fails: every outcome is in the report (mode "merge"). Outside a plan an empty `sha` blocks mr-sha:
// only the commit the user saw in the preview is merged.
Report merge(const gitlab::MRPlatform& platform, std::int64_t iid, const std::string& sha, bool whenPipelineSucceeds,
             bool plan);

}  // namespace quv::workflow::WorkflowMR
