// WorkflowSetupStatus: what one folder is, without writing anything or asking GitLab: the pack this build
// carries, whether the folder holds a project record and for which GitLab project, and the Bootstrap Gate's
// verdict on its seal files. The setup tool and the workflow settings page both show its `text`.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/workflow/init/bootstrap_gate.h"
#include "engine/workflow/pack/workflow_pack_content.h"

namespace quv::workflow::WorkflowSetupStatus {

// The label of the report's first line, before the pack's name and version.
inline constexpr std::string_view packLabel = "워크플로우 팩: ";

struct Report {
  bool initialized = false;  // a record was found and read
  std::string project;       // the record's GitLab project path as stored (not masked)
  std::string recordError;   // the masked description of a record that could not be read
  WorkflowBootstrap::Status gate;
  std::string text;  // the lines shown, each ending in a line feed
};

// Never fails: every problem ends up in the report. `verbose` adds the pack's four digests and revision.
Report run(const std::filesystem::path& dir, const WorkflowPackContent& pack, bool verbose);

}  // namespace quv::workflow::WorkflowSetupStatus
