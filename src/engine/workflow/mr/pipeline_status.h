// How a branch's or ref's CI pipeline stands: the newest pipeline of the ref, or, for a branch without one, the
// head pipeline of its open merge request; optionally waited for until it finishes or the time limit passes,
// re-read once per poll interval on the clock; then its jobs.
#pragma once

#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>

#include "engine/base/clock.h"
#include "engine/workflow/gitlab/mr_platform.h"
#include "engine/workflow/mr/mr_report.h"

namespace quv::workflow::WorkflowMR {

// Seconds for `timeout` and `poll`. The time limit counts from after the look-ups; a stop during a sleep ends the
// wait as a time-out and the jobs are still read (a platform that shares the stop may then fail that read). An
// empty `ref` is the current branch of `project`; only when that cannot be told is the answer an MRFailure.
// Every GitLab read error is a blocked result in the report.
std::expected<PipelineReport, MRFailure> pipelineStatus(const gitlab::MRPlatform& platform, const std::string& ref,
                                                        bool wait, double timeout, double poll,
                                                        const std::filesystem::path& project,
                                                        const BranchLookup& branch, Clock& clock,
                                                        std::stop_token stop = {});

}  // namespace quv::workflow::WorkflowMR
