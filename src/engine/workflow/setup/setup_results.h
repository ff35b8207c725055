// What every setup action's report is made of: check results built from one finding, and the fold of a
// report's results into its status.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/workflow_check_result.h"

namespace quv::workflow::SetupResults {

using Status = WorkflowCheckResult::Status;

// A result without findings.
WorkflowCheckResult passed(std::string_view validator);
// A result holding one finding.
WorkflowCheckResult one(std::string_view validator, Status status, std::string_view code, std::string_view message,
                        std::optional<std::string> path = std::nullopt);

// The line a plan run stops with.
inline constexpr std::string_view planStop = "--plan: 여기서 멈춘다 — 아무것도 쓰지 않았다\n";
inline constexpr std::string_view notConfirmedCode = "not_confirmed";
// The refusal of a first write (and of every write without a yes).
inline constexpr std::string_view notConfirmed =
    "사용자의 확인이 없어 쓰지 않았다. 미리보기를 사용자에게 보여 주고 분명한 yes를 받은 뒤 confirm:true로 다시 실행한다";

}  // namespace quv::workflow::SetupResults
