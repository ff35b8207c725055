// The upgrade action: moves an initialized, sealed workflow project to the pack revision this app carries.
// A fixed chain of checks, the plan and its preview, and only after the user's yes the planned files and the
// rewritten project record (last) through init's writer, then the seal judged again and the record read back.
// It commits nothing and names the commit to roll back to instead of writing an undo record.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/init/bootstrap_writer.h"
#include "engine/workflow/init/init_git.h"
#include "engine/workflow/pack/workflow_pack_content.h"
#include "engine/workflow/pack/workflow_record.h"
#include "engine/workflow/setup/upgrade_plan.h"

namespace quv::workflow::WorkflowSetupUpgrade {

// What the action uses of a project's setup environment; the pointers outlive the run.
struct Env {
  std::filesystem::path dir;
  const WorkflowInit::Git* git = nullptr;
  const WorkflowInit::Platform* platform = nullptr;  // asked for the signed-in user when a block is added
  const WorkflowPackContent* pack = nullptr;
  std::function<std::chrono::system_clock::time_point()> now;
  WorkflowBootstrap::FileOps writeOps;  // how the writer puts each file in place
};

struct Report {
  std::string info;                          // Korean lines, each ending in a line feed
  std::string from;                          // the recorded pack version
  std::string to;                            // the app's pack version
  std::string bootstrap;                     // the gate's state, last judged
  std::string rollbackRevision;              // HEAD before anything was written
  bool initializationAdded = false;          // the record had no initialization block
  std::vector<FileLine> files;               // one row per plan item
  std::vector<std::string> dropped;          // recorded paths the pack no longer has
  std::vector<std::string> written;          // in writing order
  bool wrote = false;
  std::vector<WorkflowCheckResult> results;  // in the order the checks ran
};

// The app's pack identity: the pack's fixed short name, its version and digests, and the pinned values.
WorkflowRecord::Pack appPack(const WorkflowPackContent& pack);

// Never throws: every failure ends as a result.
Report run(const Env& env, const std::optional<std::string>& sessionAgent, bool plan, bool approved);

}  // namespace quv::workflow::WorkflowSetupUpgrade
