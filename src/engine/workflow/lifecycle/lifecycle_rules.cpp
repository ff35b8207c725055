/*
 * Judges one lifecycle record and collects the codes of the rules it breaks. checkAudit is the
 * fuller entry: it runs check, which tests the audit fields and hands the record to the rules of
 * its transaction, and then adds the rules that concern the stored record. The freshness,
 * inheritance and human decision helpers are shared pieces for those transaction rules. Codes are
 * appended as they are found, so the order of the calls is the order of the result.
 */
#include "engine/workflow/lifecycle/lifecycle_rules.h"

#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/lifecycle/lifecycle_states.h"
#include "engine/workflow/lifecycle/rule_kit.h"

namespace quv::workflow::Lifecycle {

namespace rules {

// Change authorization is demanded only when the new state is "in-progress"; the other three
// bindings are demanded for any target.
Violations returnFreshness(const LifecycleRecord& record) {
  return freshness(record, isString(record.newState, "in-progress"));
}

// Both "rejected" and "pending" count as refused. Missing covers a value that is no string and a
// text outside the three dispositions.
HumanDecision humanDecision(const JV& disposition) {
  const std::string* text = disposition.string();
  if (text == nullptr || !humanDispositions().contains(*text)) return HumanDecision::missing;
  return *text == "approved" ? HumanDecision::approved : HumanDecision::refused;
}

}  // namespace rules

using rules::append;

Violations auditFields(const LifecycleRecord& record) {
  Violations found;
  if (record.issueID.empty()) found.emplace_back("missing_issue_id");
  if (record.actor.empty()) found.emplace_back("missing_actor");
  if (record.basis.empty()) found.emplace_back("missing_basis");
  if (record.effectiveContractRevision.empty()) found.emplace_back("missing_effective_contract_reference");
  return found;
}

Violations freshness(const LifecycleRecord& record, bool authorization) {
  Violations found;
  if (!record.contractFresh) found.emplace_back("stale_contract");
  if (!record.ownershipFresh) found.emplace_back("stale_ownership");
  if (!record.evidenceFresh) found.emplace_back("stale_evidence");
  if (authorization && !record.authorizationFresh) found.emplace_back("stale_change_authorization");
  return found;
}

Violations noninheritance(const LifecycleRecord& record, std::string_view prefix) {
  Violations found;
  const std::string head(prefix);
  if (record.ownershipInherited) found.push_back(head + "_must_not_inherit_ownership");
  if (record.authorizationInherited) found.push_back(head + "_must_not_inherit_change_authorization");
  if (record.changeTargetsInherited) found.push_back(head + "_must_not_inherit_change_targets");
  return found;
}

Violations check(const LifecycleRecord& record) {
  Violations found = auditFields(record);
  // The audit codes found so far are kept when one of these guards ends the judgement. An empty
  // actor with the transaction "merge" gives "missing_actor", then "unknown_transaction:merge".
  if (!isTransaction(record.transaction)) {
    found.push_back("unknown_transaction:" + record.transaction);
    return found;
  }
  if (!isKnownState(record.priorState)) {
    found.push_back("unknown_state:" + detail(record.priorState));
    return found;
  }
  if (!isCarriedOut(record.transaction)) {
    found.push_back("transaction_not_ported:" + record.transaction);
    return found;
  }
  // There is no final else: a transaction marked as carried out in the states table needs a branch
  // here too, or it would be judged by its audit fields alone.
  const std::string& name = record.transaction;
  if (name == "state-transition") {
    append(found, checkStateTransition(record));
  } else if (name == "block") {
    append(found, checkBlock(record));
  } else if (name == "resume") {
    append(found, checkResume(record));
  } else if (name == "completion-reconciliation") {
    append(found, checkCompletionReconciliation(record));
  } else if (name == "origin-reconciliation") {
    append(found, checkOriginReconciliation(record));
  } else if (name == "close") {
    append(found, checkClose(record));
  }
  return found;
}

Violations checkAudit(const LifecycleRecord& record) {
  Violations found = check(record);
  // This runs even when check stopped early, so an unknown transaction can still be reported for
  // its timestamp.
  if (record.timestamp.empty()) {
    found.emplace_back("missing_timestamp");
  } else if (!isoTimestamp(record.timestamp)) {
    found.emplace_back("invalid_timestamp");
  }
  if (record.transaction == "block") {
    // Activity is tested first, so only one of the two codes appears. Leaving "review" with
    // "planned" recorded is a mismatch; with "blocked" recorded it is missing or invalid.
    if (!isActiveState(record.blockedPriorState)) {
      found.emplace_back("missing_or_invalid_recorded_prior_state");
    } else if (!JSONV::equal(record.blockedPriorState, record.priorState)) {
      found.emplace_back("block_recorded_prior_state_mismatch");
    }
  }
  return found;
}

}  // namespace quv::workflow::Lifecycle
