/*
 * Builds and judges the lifecycle record of the two reconciliations, completion and origin. Each
 * function first tests its preconditions and leaves with a single violation when one is not met.
 * Otherwise it copies the base record, overlays the values of the edit, then those of the facts
 * object, and has checkAudit judge the whole. Completion takes the prior state from the contract
 * in the previous body and the new state from the caller; origin takes the prior state from the
 * caller and the new state from the facts.
 */
#include "engine/workflow/lifecycle/reconciliation.h"

#include <array>
#include <utility>

#include "engine/workflow/contract/contract_file.h"
#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/json/jsonv_repr.h"
#include "engine/workflow/lifecycle/lifecycle_rules.h"
#include "engine/workflow/lifecycle/lifecycle_states.h"

namespace quv::workflow::Lifecycle {
namespace {

// The members of a facts object; an absent member reads as null.
class Facts {
 public:
  // Only a reference is kept, so the facts object must outlive this reader. Both callers pass an
  // object held by the edit.
  explicit Facts(const JObject& object) : object_(object) {}

  const JV& member(std::string_view key) const {
    const JV* value = object_[key];
    // The fallback is a member of this reader, so a returned reference must not be kept longer
    // than the reader itself.
    return value != nullptr ? *value : null_;
  }
  bool flag(std::string_view key) const { return JSONV::truthy(member(key)); }
  // The string itself; repr of a true value that is no string; empty otherwise.
  std::string text(std::string_view key) const {
    const JV& value = member(key);
    if (const std::string* s = value.string()) return *s;
    // A false value that is no string becomes empty, so a required reference given as false looks
    // the same as one left out.
    return JSONV::truthy(value) ? JSONV::repr(value) : std::string();
  }
  std::string basis(std::string_view fallback) const {
    // Presence is not enough: an absent or false basis falls back to the given text, so the record
    // does not lose its basis that way.
    return flag("basis") ? text("basis") : std::string(fallback);
  }
  bool unhashable(std::string_view key) const {
    const JV& value = member(key);
    // Arrays and objects cannot be looked up among the dispositions or states. The callers block
    // on them before a record is built, where another wrong type goes on to the rules.
    return value.array() != nullptr || value.object() != nullptr;
  }
  // Some key is present with a value other than null ("" and false count).
  template <typename Keys>
  bool anyGiven(const Keys& keys) const {
    for (const auto& key : keys) {
      if (const JV* value = object_[key]; value != nullptr && !value->isNull()) return true;
    }
    return false;
  }

 private:
  const JObject& object_;
  const JV null_;
};

// The flags of a record that take the truth of a facts member.
using Flag = std::pair<bool LifecycleRecord::*, std::string_view>;
// Each row ties a record field to its facts key, and the loop over the table does the rest; a new
// flag needs a row, not another assignment.
constexpr std::array<Flag, 9> kCompletionFlags{{
    {&LifecycleRecord::ownershipInherited, "ownership_inherited"},
    {&LifecycleRecord::authorizationInherited, "authorization_inherited"},
    {&LifecycleRecord::changeTargetsInherited, "change_targets_inherited"},
    {&LifecycleRecord::platformMerged, "platform_merged"},
    {&LifecycleRecord::implementationComplete, "implementation_complete"},
    {&LifecycleRecord::platformClosed, "platform_closed"},
    {&LifecycleRecord::completionEvidenceConflicting, "completion_evidence_conflicting"},
    {&LifecycleRecord::completionEvidenceReplayed, "completion_evidence_replayed"},
    {&LifecycleRecord::retrospectiveTransitionRequested, "retrospective_transition_requested"},
}};
constexpr std::array<Flag, 2> kOriginFlags{{
    {&LifecycleRecord::originReplayed, "origin_reconciliation_replayed"},
    {&LifecycleRecord::retrospectiveTransitionRequested, "retrospective_transition_requested"},
}};

// The outcome of an unmet precondition has no record, transaction or contract revision, so a
// reader must test for the record before using it.
LifecycleOutcome early(LifecycleOutcome::Status status, std::string violation) {
  LifecycleOutcome outcome;
  outcome.status = status;
  outcome.violations.push_back(std::move(violation));
  return outcome;
}

// The record judged in full.
LifecycleOutcome judged(LifecycleRecord record, std::string_view revision) {
  LifecycleOutcome outcome;
  // The record is attached whether or not it passed. It is moved last because the judgement and
  // the transaction name still read it.
  outcome.violations = checkAudit(record);
  outcome.status = outcome.violations.empty() ? LifecycleOutcome::Status::passed : LifecycleOutcome::Status::failed;
  outcome.transaction = record.transaction;
  outcome.contractRevision = std::string(revision);
  outcome.record = std::move(record);
  return outcome;
}

// The fields every reconciliation record takes from the edit.
LifecycleRecord fromEdit(const LifecycleEdit& edit, const LifecycleRecord& base, std::string_view transaction,
                         std::string_view revision) {
  // The base comes first so that fields not set later keep its values. The four freshness flags
  // are among them: neither reconciliation sets them from the facts.
  LifecycleRecord record = base;
  record.issueID = issueID(edit.iid);
  record.transaction = std::string(transaction);
  record.actor = edit.actor;
  record.timestamp = edit.updatedAt;
  record.effectiveContractRevision = std::string(revision);
  return record;
}

}  // namespace

LifecycleOutcome completionReconciliation(const LifecycleEdit& edit, const JV& current, std::string_view revision,
                                          const LifecycleRecord& base) {
  using Status = LifecycleOutcome::Status;
  // Failed means a required piece is not there; blocked, as in the next step, means a piece is
  // there but could not be read.
  if (!edit.previousBody) return early(Status::failed, "completion_reconciliation_prior_body_required");
  const auto contract = ContractFile::extract(*edit.previousBody);
  if (!contract) return early(Status::blocked, contract.error().code);
  const JV* workflow = (*contract)["workflow"];
  const JObject* workflowObject = workflow != nullptr ? workflow->object() : nullptr;
  const JV* prior = workflowObject != nullptr ? (*workflowObject)["state"] : nullptr;
  // Each missing level of the path, the workflow, its object or the state, ends here as null. Only
  // the string type is required: a text such as "doing" passes and is reported later by the rules
  // as "unknown_state:doing".
  if (prior == nullptr || prior->string() == nullptr) {
    return early(Status::failed, "completion_reconciliation_prior_state_required");
  }
  const JObject* object = edit.completion.object();
  if (object == nullptr) return early(Status::failed, "completion_reconciliation_facts_required");
  const Facts facts(*object);
  if (facts.unhashable("human_completion_disposition")) {
    return early(Status::blocked, "unhashable_human_completion_disposition");
  }

  LifecycleRecord record = fromEdit(edit, base, "completion-reconciliation", revision);
  record.priorState = *prior;
  // The transaction runs from the state in the old body to the current one. A previous body at
  // "review" with "done" as current gives review as prior and done as new.
  record.newState = current;
  record.newDisposition = facts.member("new_disposition");
  record.basis = facts.basis(completionBasis);
  record.humanCompletionDisposition = facts.member("human_completion_disposition");
  // An absent key writes false over whatever the base had, so these nine flags come from the facts
  // alone.
  for (const auto& [field, key] : kCompletionFlags) record.*field = facts.flag(key);
  // Presence counts here, not truth: a delegation key set to false or "" still marks the exercise
  // as given, while null does not.
  record.exerciseGiven = facts.anyGiven(exerciseKeys);
  return judged(std::move(record), revision);
}

LifecycleOutcome originReconciliation(const LifecycleEdit& edit, const JV& current, std::string_view revision,
                                      const LifecycleRecord& base) {
  using Status = LifecycleOutcome::Status;
  // The state is tested before the facts, so an issue that is not blocked gets this code even when
  // its facts are missing too.
  if (!isString(current, "blocked")) return early(Status::failed, "origin_reconciliation_requires_blocked_prior_state");
  const JObject* object = edit.origin.object();
  if (object == nullptr) return early(Status::failed, "origin_reconciliation_facts_required");
  const Facts facts(*object);
  // The first offending key decides, and its name becomes part of the code: an array as the target
  // gives "unhashable_target_state".
  for (const std::string_view key : {"target_state", "human_recovery_disposition"}) {
    if (facts.unhashable(key)) return early(Status::blocked, "unhashable_" + std::string(key));
  }

  LifecycleRecord record = fromEdit(edit, base, "origin-reconciliation", revision);
  // The issue still stands at "blocked", so the current state is the prior one and the target is
  // only requested. With the target "planned" the record reads blocked to planned.
  record.priorState = current;
  record.newState = facts.member("target_state");
  record.basis = facts.basis(originBasis);
  record.blockedPriorState = facts.member("blocked_prior_state");
  record.earliestObservedState = facts.member("earliest_observed_state");
  record.humanRecoveryDisposition = facts.member("human_recovery_disposition");
  // The three references are stored as text, so a value of another type is turned into text or
  // left empty, not rejected here.
  record.originDecisionContextRef = facts.text("origin_reconciliation_decision_context_ref");
  record.originImplementationContextRef = facts.text("origin_reconciliation_implementation_context_ref");
  record.originInvestigationEvidenceRef = facts.text("origin_reconciliation_investigation_evidence_ref");
  // Only two flags are read from the facts; the inheritance and completion flags keep what the
  // base record holds.
  for (const auto& [field, key] : kOriginFlags) record.*field = facts.flag(key);
  return judged(std::move(record), revision);
}

}  // namespace quv::workflow::Lifecycle
