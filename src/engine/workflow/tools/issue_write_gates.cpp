/*
 * Builds the check that runs before an issue write and supplies the agent check inside it, which
 * can also be called on its own. The check judges the seal first and goes on to the record and the
 * agent only after a pass. checkAgent then takes its cases in order, from an unreadable record to
 * an owner mismatch, and returns at the first that applies.
 */
#include "engine/workflow/tools/issue_write_gates.h"

#include "engine/workflow/gitlab/gitlab_mask.h"
#include "engine/workflow/init/bootstrap_gate.h"
#include "engine/workflow/init/bootstrap_inputs.h"
#include "engine/workflow/lifecycle/issue_transaction_steps.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;

WorkflowCheckResult blocked(std::string code, std::string message) {
  return IssueTransaction::result(WorkflowRecord::agentCheck, Status::blocked,
                                  {IssueTransaction::finding(std::move(code), std::move(message))});
}

}  // namespace

IssueWriteGates IssueWriteGates::bootstrapped(const WorkflowPackContent& content) {
  // The lambda captures this pointer, so the gates hold an address and no copy of the content.
  const WorkflowPackContent* pack = &content;
  return IssueWriteGates{[pack](IssuePlatform& platform, std::string_view agent, const std::filesystem::path& dir) {
    const WorkflowBootstrap::Status status =
        WorkflowBootstrap::judge(dir, [pack] { return WorkflowBootstrap::inputs(*pack); });
    std::vector<WorkflowCheckResult> results{WorkflowBootstrap::gateResult(gateCheck, status)};
    if (results.front().status != Status::passed) return results;
    results.push_back(checkAgent(WorkflowRecord::read(dir), agent, [&platform] { return platform.currentUser(); }));
    return results;
  }};
}

WorkflowCheckResult IssueWriteGates::checkAgent(const RecordRead& record, std::string_view session,
                                                const CurrentUser& currentUser) {
  const std::string path(WorkflowRecord::path);
  if (!record) return blocked("workflow_record_unreadable", gitlab::maskSecrets(record.error().description()));
  if (!*record) {
    return blocked("workflow_not_initialized",
                   "이 저장소에 " + path + "가 없다(quv workflow init 전). quv workflow init으로 에이전트 ID를 등록한 뒤 쓴다");
  }
  const std::string id(session);
  const auto entry = (*record)->agents.find(id);
  // An empty ID is refused even if the record had an entry under an empty key.
  if (id.empty() || entry == (*record)->agents.end()) {
    return blocked("agent_id_not_registered", "에이전트 ID " + id + "가 " + path +
                                                  "의 agents에 없다. quv workflow init --session-agent " + id +
                                                  "로 등록한다");
  }
  const auto user = currentUser();
  // A failed lookup gets the platform's own result, so it isn't mistaken for an ID that belongs to
  // someone else.
  if (!user) return IssueTransaction::platformResult(WorkflowRecord::agentCheck, user.error());
  // The names are compared exactly, so a difference in case alone counts as another user.
  if (entry->second.gitlabUser == *user) return IssueTransaction::result(WorkflowRecord::agentCheck, Status::passed);
  return blocked("agent_id_owner_mismatch",
                 "에이전트 ID " + id + "는 지금 glab 사용자가 아닌 다른 GitLab 사용자가 등록한 ID다. 자기 ID로 다시 실행한다");
}

}  // namespace quv::workflow
