/*
 * Builds the check results of the setup actions and decides whether a run may go on to write. A
 * caller judges the gate, shows its preview, and goes on only while confirmed() and
 * lockForWriting() return true. Both add to the caller's results, so a refusal is already recorded
 * when they return false.
 */
#include "engine/workflow/setup/setup_results.h"

#include "engine/workflow/init/bootstrap_gate.h"

namespace quv::workflow::SetupResults {

WorkflowCheckResult passed(std::string_view validator) { return {std::string(validator), Status::passed, {}}; }

WorkflowCheckResult one(std::string_view validator, Status status, std::string_view code, std::string_view message,
                        std::optional<std::string> path) {
  return {std::string(validator), status, {{std::string(code), std::move(path), std::string(message)}}};
}

WorkflowCheckResult gate(const std::filesystem::path& dir, const WorkflowBootstrap::Inputs& inputs,
                         std::string_view validator, std::string& info) {
  // judge() takes its inputs from a callback that may fail; these are already read, so the
  // callback just hands over a copy.
  const WorkflowBootstrap::Status status = WorkflowBootstrap::judge(
      dir, [&]() -> std::expected<WorkflowBootstrap::Inputs, WorkflowError> { return inputs; });
  WorkflowCheckResult result = WorkflowBootstrap::gateResult(validator, status);
  if (result.status != Status::passed) info += WorkflowBootstrap::gateText(status);
  return result;
}

bool confirmed(std::vector<WorkflowCheckResult>& results, std::string& info, bool changes, std::string_view nothingLine,
               bool plan, bool approved, std::string_view refusal) {
  constexpr std::string_view confirmation = "confirmation";
  // Tested before plan and approved, so a run with nothing to change passes without a yes.
  if (!changes) {
    info += nothingLine;
    results.push_back(passed(confirmation));
    return false;
  }
  // Tested before approved, so plan together with a yes still stops here. No confirmation result
  // is added in this case.
  if (plan) {
    info += planStop;
    return false;
  }
  if (!approved) {
    results.push_back(one(confirmation, Status::blocked, notConfirmedCode, refusal));
    return false;
  }
  results.push_back(passed(confirmation));
  return true;
}

bool lockForWriting(std::optional<WorkflowInit::WriteLock>& lock, const std::filesystem::path& dir, bool plan,
                    bool approved, const std::vector<std::string>& paths, std::string_view validator,
                    std::vector<WorkflowCheckResult>& results) {
  // True here means go on, not that a lock is held: `lock` stays empty.
  if (plan || !approved) return true;
  lock.emplace(dir);
  if (lock->busy()) {
    results.push_back(one(validator, Status::blocked, WorkflowInit::writerBusyCode, WorkflowInit::writerBusy));
    return false;
  }
  // Only the lock's holder may sweep, since with another writer at work the temporary files could
  // be its own.
  lock->sweep(WorkflowInit::foldersOf(paths));
  return true;
}

}  // namespace quv::workflow::SetupResults
