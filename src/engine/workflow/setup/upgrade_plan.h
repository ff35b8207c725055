// The planning half of moving an installed workflow project to this app's pack revision: which revisions may
// follow which, every pack file classified against its recorded digest and the repository's copy, and the
// plan (init's plan types, so init's writer carries it out) with its preview. Nothing here writes.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/init/init_plan.h"
#include "engine/workflow/json/jv.h"
#include "engine/workflow/pack/workflow_record.h"

namespace quv::workflow::WorkflowSetupUpgrade {

inline constexpr std::string_view planCheck = "upgrade-plan";

struct Version {
  std::string release;  // three numeric pieces, as written
  std::int64_t build = 0;
};
// "<release>+quv.<build>": the build ASCII digits only (leading zeros allowed) fitting int64.
std::optional<Version> parseVersion(std::string_view text);
// -1, 0 or 1 as a is older than, equal to or newer than b; none unless both parse with the same release text.
std::optional<int> compareVersions(std::string_view a, std::string_view b);

struct Prepared {
  WorkflowInit::Plan plan;  // the pack files in order, then the record item
  std::string from;         // the recorded pack version
  std::string to;           // the app's pack version
  std::vector<std::string> dropped;  // recorded paths the pack no longer has, by UTF-8 bytes
  bool current = false;              // the project already records exactly this pack; the plan is empty
};

struct FileLine {
  std::string path;
  std::string action;
  std::string note;
  std::int64_t added = 0;
  std::int64_t removed = 0;
  friend bool operator==(const FileLine&, const FileLine&) = default;
};

// One pack file's item and the entry it leaves in the new record.
std::expected<std::pair<WorkflowInit::Item, WorkflowRecord::File>, WorkflowInit::PlanError> planFile(
    const std::filesystem::path& dir, const WorkflowRecord& rec, const WorkflowInit::File& f,
    const WorkflowRecord::Pack& pack);

// The file's bytes with the named region's inner text replaced by `content` (given a final line feed).
std::expected<std::string, WorkflowInit::PlanError> replaceRegion(std::string_view name, std::string_view file,
                                                                  std::string_view content);

struct Planned {
  std::optional<Prepared> prepared;  // none when there are findings
  WorkflowCheckResult result;        // "upgrade-plan"
};
// Every pack file is tried before a plan with findings gives up; the record item comes last.
Planned prepare(const std::filesystem::path& dir, const std::vector<WorkflowInit::File>& files,
                const WorkflowRecord::Pack& pack, const std::optional<JObject>& initialization);

// One row per plan item, in plan order.
std::vector<FileLine> fileLines(const Prepared& prepared);
// The text shown before anything is written.
std::string preview(const Prepared& prepared, std::string_view head, bool addInit);

}  // namespace quv::workflow::WorkflowSetupUpgrade
