#include "engine/workflow/setup/setup_results.h"

namespace quv::workflow::SetupResults {

WorkflowCheckResult passed(std::string_view validator) { return {std::string(validator), Status::passed, {}}; }

WorkflowCheckResult one(std::string_view validator, Status status, std::string_view code, std::string_view message,
                        std::optional<std::string> path) {
  return {std::string(validator), status, {{std::string(code), std::move(path), std::string(message)}}};
}

}  // namespace quv::workflow::SetupResults
