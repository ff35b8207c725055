// The rules of the two reconciliations, which repair an issue's history in one recorded step.
#include "engine/workflow/lifecycle/lifecycle_rules.h"
#include "engine/workflow/lifecycle/lifecycle_states.h"
#include "engine/workflow/lifecycle/rule_kit.h"

namespace quv::workflow::Lifecycle {

using rules::append;
using rules::HumanDecision;
using rules::humanDecision;

// Codes are collected instead of returning at the first, so one call reports everything wrong with
// the record, and an empty list means each rule held. The prior state does not go through the
// successor table that checkStateTransition uses, since this step may skip the states in between.
Violations checkCompletionReconciliation(const LifecycleRecord& record) {
  Violations found;
  // The known-state test stands first so that the string is dereferenced only for a value that
  // names a state. A terminal prior state is refused because such an issue has nothing left to
  // complete.
  const bool source = isKnownState(record.priorState) && !terminal().contains(*record.priorState.string());
  if (!source) found.push_back("completion_reconciliation_invalid_source:" + detail(record.priorState));
  if (!isString(record.newState, "done")) found.emplace_back("completion_reconciliation_requires_done_target");
  if (!isString(record.newDisposition, "completed")) {
    found.emplace_back("completion_reconciliation_requires_completed_disposition");
  }
  if (!record.implementationComplete) {
    found.emplace_back("completion_reconciliation_requires_implementation_complete");
  }
  // The two codes tell a refusal from silence: "rejected" or "pending" gives
  // human_completion_disposition_not_approved, while null or an unrecognised text gives
  // missing_human_completion_disposition.
  if (const auto decision = humanDecision(record.humanCompletionDisposition); decision != HumanDecision::approved) {
    found.emplace_back(decision == HumanDecision::refused ? "human_completion_disposition_not_approved"
                                                          : "missing_human_completion_disposition");
  }
  if (record.completionEvidenceConflicting) found.emplace_back("conflicting_completion_evidence");
  if (record.completionEvidenceReplayed) found.emplace_back("replayed_completion_evidence");
  if (record.retrospectiveTransitionRequested) found.emplace_back("retrospective_transition_fabrication_forbidden");
  if (record.exerciseGiven) found.emplace_back("completion_exercise_not_ported");
  // The false argument leaves out the fresh change authorization, which is asked for only on the
  // way into in-progress; the target here is done.
  append(found, freshness(record, false));
  append(found, noninheritance(record, "completion_reconciliation"));
  return found;
}

Violations checkOriginReconciliation(const LifecycleRecord& record) {
  Violations found;
  if (!isString(record.priorState, "blocked")) found.emplace_back("origin_reconciliation_requires_blocked_prior_state");
  // A recorded prior state belongs to the resume path, which must return to exactly that state.
  // This path is for blocks that have none, so the two cannot both accept the same record.
  if (!record.blockedPriorState.isNull()) {
    found.emplace_back("origin_reconciliation_requires_absent_recorded_prior_state");
  }
  if (record.originInvestigationEvidenceRef.empty()) {
    found.emplace_back("origin_reconciliation_investigation_evidence_missing");
  }
  if (!isString(record.earliestObservedState, "blocked")) {
    found.emplace_back("origin_reconciliation_requires_earliest_observed_state_blocked");
  }
  if (record.retrospectiveTransitionRequested) found.emplace_back("retrospective_transition_fabrication_forbidden");
  if (record.originReplayed) found.emplace_back("origin_reconciliation_replay_rejected");
  // With no recorded state to compare against, any active state is accepted as the target, and the
  // code carries the rejected value.
  if (!isActiveState(record.newState)) {
    found.push_back("origin_reconciliation_requires_active_target:" + detail(record.newState));
  }
  if (const auto decision = humanDecision(record.humanRecoveryDisposition); decision != HumanDecision::approved) {
    found.emplace_back(decision == HumanDecision::refused ? "human_recovery_disposition_not_approved"
                                                          : "missing_human_recovery_disposition");
  }
  const std::string& decided = record.originDecisionContextRef;
  const std::string& implemented = record.originImplementationContextRef;
  if (decided.empty()) found.emplace_back("origin_reconciliation_decision_context_missing");
  if (implemented.empty()) found.emplace_back("origin_reconciliation_implementation_context_missing");
  // The emptiness test keeps two absent references from counting as the same context. Two empty
  // texts give only the two missing codes, while "ctx-1" in both fields gives the self-approval
  // code.
  if (!decided.empty() && implemented == decided) {
    found.emplace_back("origin_reconciliation_same_context_self_approval");
  }
  append(found, rules::returnFreshness(record));
  return found;
}

}  // namespace quv::workflow::Lifecycle
