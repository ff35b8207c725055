/*
 * Converts an outcome status to its text, back from that text, and to the check status that
 * results carry.
 */
#include "engine/workflow/lifecycle/lifecycle_outcome.h"

#include <array>
#include <utility>

namespace quv::workflow {
namespace {

constexpr std::array<std::pair<LifecycleOutcome::Status, std::string_view>, 3> kRaw{{
    {LifecycleOutcome::Status::passed, "passed"},
    {LifecycleOutcome::Status::failed, "failed"},
    {LifecycleOutcome::Status::blocked, "blocked"},
}};

}  // namespace

// The status value is the index, so the rows of kRaw must stay in the order of the enumerators.
std::string_view LifecycleOutcome::raw(Status status) { return kRaw[static_cast<std::size_t>(status)].second; }

std::optional<LifecycleOutcome::Status> LifecycleOutcome::parse(std::string_view text) {
  for (const auto& [status, name] : kRaw) {
    if (name == text) return status;
  }
  return std::nullopt;
}

WorkflowCheckResult::Status LifecycleOutcome::resultStatus(Status status) {
  switch (status) {
    case Status::passed:
      return WorkflowCheckResult::Status::passed;
    case Status::failed:
      return WorkflowCheckResult::Status::failed;
    // Blocked shares the final return, so a value outside the enum also counts as blocked, not as
    // passed.
    case Status::blocked:
      break;
  }
  return WorkflowCheckResult::Status::blocked;
}

}  // namespace quv::workflow
