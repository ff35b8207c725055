// What every setup action's report is made of: check results built from one finding, and the fold of a
// report's results into its status.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <filesystem>

#include "engine/workflow/contract/workflow_check_result.h"
#include "engine/workflow/init/bootstrap_inputs.h"
#include "engine/workflow/init/init_write_lock.h"

namespace quv::workflow::SetupResults {

using Status = WorkflowCheckResult::Status;

// A result without findings.
WorkflowCheckResult passed(std::string_view validator);
// A result holding one finding.
WorkflowCheckResult one(std::string_view validator, Status status, std::string_view code, std::string_view message,
                        std::optional<std::string> path = std::nullopt);

// The Bootstrap Gate's result (named `validator`) for the folder under the seal inputs; when it did not pass,
// the gate's text is added to `info`.
WorkflowCheckResult gate(const std::filesystem::path& dir, const WorkflowBootstrap::Inputs& inputs,
                         std::string_view validator, std::string& info);

// The steps after a preview, their results added to `results`: nothing to change ends with "confirmation"
// passed and `nothingLine` in `info` (in plan mode too); a plan stops with planStop; no yes is "confirmation"
// blocked with `refusal`. True, with "confirmation" passed, when the run may write.
bool confirmed(std::vector<WorkflowCheckResult>& results, std::string& info, bool changes, std::string_view nothingLine,
               bool plan, bool approved, std::string_view refusal);

// For a run that writes (neither `plan` nor without `approved`): takes the repository's write lock into `lock`
// and clears the folders of `paths` of killed writers' temporary files. False, with `validator` blocked in
// `results`, when another writer holds the lock; true, taking nothing, for a run that does not write.
bool lockForWriting(std::optional<WorkflowInit::WriteLock>& lock, const std::filesystem::path& dir, bool plan,
                    bool approved, const std::vector<std::string>& paths, std::string_view validator,
                    std::vector<WorkflowCheckResult>& results);

// The line a plan run stops with.
inline constexpr std::string_view planStop = "--plan: 여기서 멈춘다 — 아무것도 쓰지 않았다\n";
inline constexpr std::string_view notConfirmedCode = "not_confirmed";
// The refusal of a first write (and of every write without a yes).
inline constexpr std::string_view notConfirmed =
    "사용자의 확인이 없어 쓰지 않았다. 미리보기를 사용자에게 보여 주고 분명한 yes를 받은 뒤 confirm:true로 다시 실행한다";

}  // namespace quv::workflow::SetupResults
