// How the setup tool writes an action's report for the model: the writing actions' results, status line and
// next step; the status and doctor framings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"

namespace quv::workflow::SetupToolRender {

// What a writing action's report gives the rendering.
struct Written {
  std::string_view info;
  const std::vector<WorkflowCheckResult>& results;
  const std::vector<std::string>& written;  // the written files, created labels or applied items
  std::int64_t issue = 0;                   // init's initialization Issue, 0 for none
};

// The report for the call's `action` in `mode`; the tail has no final line feed.
std::string report(std::string_view action, std::string_view mode, const Written& report);

std::string status(std::string_view text);

// The doctor's report; it never writes, so no mode shows.
std::string doctor(std::string_view info, const std::vector<WorkflowCheckResult>& results, std::string_view suggestions,
                   WorkflowCheckResult::Status status);

}  // namespace quv::workflow::SetupToolRender
