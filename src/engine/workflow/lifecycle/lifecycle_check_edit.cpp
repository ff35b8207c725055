/*
 * Judges one issue event against the contract in its body and returns a lifecycle outcome.
 * `checkEdit` rejects unknown actions, has `readFacts` gather state, revision and stale bindings,
 * and stops there if a fact is missing or wrong. Only then does it pick the rule: one of two
 * reconciliations, `closeEdit` or `bodyEdit`, each of which starts from a record holding the
 * freshness flags. Blocked means the input could not be judged; failed means it was judged and
 * broke a rule.
 */
#include <array>
#include <algorithm>
#include <set>
#include <utility>

#include "engine/base/text.h"
#include "engine/workflow/contract/contract_file.h"
#include "engine/workflow/contract/stale_binding_category.h"
#include "engine/workflow/contract/workflow_ids.h"
#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/json/jsonv_repr.h"
#include "engine/workflow/lifecycle/lifecycle_edit_check.h"
#include "engine/workflow/lifecycle/lifecycle_states.h"
#include "engine/workflow/lifecycle/reconciliation.h"
#include "engine/workflow/lifecycle/revision_rules.h"
#include "engine/workflow/lifecycle/rule_kit.h"

namespace quv::workflow::Lifecycle {
namespace {

// "" and "edited" have no branch of their own in checkEdit and end in bodyEdit, as would any
// action added here without a branch.
constexpr std::array<std::string_view, 5> kActions = {"", "edited", "completion-reconciliation",
                                                      "origin-reconciliation", "closed"};

LifecycleOutcome ending(LifecycleOutcome::Status status, Violations violations) {
  LifecycleOutcome outcome;
  outcome.status = status;
  outcome.violations = std::move(violations);
  return outcome;
}
LifecycleOutcome blocked(std::string violation) {
  return ending(LifecycleOutcome::Status::blocked, {std::move(violation)});
}

// Arrays and objects cannot be judged as a state or a disposition, so callers block on them.
bool unhashable(const JV& v) { return v.array() != nullptr || v.object() != nullptr; }

// What the contract says about itself, once the facts that cannot be judged are ruled out.
struct Facts {
  JV state;
  // Empty only while readFacts is reporting it as a violation; the rules that run later
  // dereference it without a test.
  std::optional<std::string> revision;
  // Known categories of active stale bindings, each held once however many entries name it.
  std::set<std::string, std::less<>> stale;
};

// The owner, metadata and stale-binding checks; a blocked ending when a stale binding cannot be read.
std::expected<Facts, LifecycleOutcome> readFacts(const LifecycleEdit& edit, const JObject& contract,
                                                 Violations& found) {
  // Violations pile up in `found` so one run reports them all, while an unexpected return ends the
  // check at once.
  Facts facts;
  const JV& workflow = member(contract, "workflow");
  facts.state = member(workflow, "state");

  std::vector<std::string_view> owners;
  for (const std::string& label : edit.labels) {
    if (WorkflowIDs::isAgentOwner(label)) owners.push_back(label);
  }
  // The contract owner is compared only when there is exactly one owner label; otherwise there is
  // nothing definite to compare with.
  if (owners.size() != 1) {
    found.emplace_back("exactly_one_agent_owner_required");
  } else if (!isString(member(workflow, "owner"), owners.front())) {
    found.emplace_back("issue_contract_owner_mismatch");
  }

  const JV& meta = member(contract, "contract_metadata");
  const bool effective = isString(member(meta, "status"), "effective");
  if (const std::string* revision = member(meta, "semantic_revision").string()) facts.revision = *revision;

  // An absent key means no stale bindings, but a key that is present with anything other than a
  // list blocks, null included.
  if (meta.object() != nullptr && meta.object()->has("stale_bindings")) {
    const JArray* entries = member(meta, "stale_bindings").array();
    if (entries == nullptr) return std::unexpected(blocked("stale_bindings_not_a_list"));
    for (const JV& entry : *entries) {
      const JObject* object = entry.object();
      if (object == nullptr) {
        found.emplace_back("unknown_stale_binding_category:<malformed>");
        continue;
      }
      const JV& disposition = member(*object, "disposition");
      // Tested before staleBindingCategory sees the value.
      if (unhashable(disposition)) return std::unexpected(blocked("unhashable_stale_binding_disposition"));
      std::string binding;
      if (const JV* given = (*object)["binding"]) binding = JSONV::str(*given);
      const auto category = IssueCheck::staleBindingCategory(disposition, binding);
      // An inactive binding is dropped before its category matters, so an unknown name in it is no
      // violation.
      if (!category.active) continue;
      if (category.known) {
        facts.stale.insert(category.category);
        continue;
      }
      // The unknown name is stripped and lowercased for the code: " Foo " is reported as "foo",
      // and an absent or blank one as "<missing>".
      const std::string words = text::lowercased(JSONV::strip(binding));
      found.push_back("unknown_stale_binding_category:" + (words.empty() ? std::string("<missing>") : words));
    }
  }
  // Of the stale categories only "contract" is a violation here; "authorization" and "evidence"
  // become freshness flags in checkEdit.
  if (!effective || facts.stale.contains("contract")) found.emplace_back("current_contract_not_effective");
  if (facts.state.string() == nullptr) found.emplace_back("missing_current_workflow_state");
  if (!facts.revision) found.emplace_back("missing_effective_contract_revision");
  return facts;
}

LifecycleOutcome judged(LifecycleRecord record, Violations violations, const std::string& revision, bool keep) {
  LifecycleOutcome outcome;
  // Status and transaction are taken before violations and record are moved away. `keep` decides
  // whether the caller receives the record, even for a failed outcome.
  outcome.status = violations.empty() ? LifecycleOutcome::Status::passed : LifecycleOutcome::Status::failed;
  outcome.transaction = record.transaction;
  outcome.contractRevision = revision;
  outcome.violations = std::move(violations);
  if (keep) outcome.record = std::move(record);
  return outcome;
}

LifecycleOutcome noted(std::string note) {
  LifecycleOutcome outcome;
  outcome.note = std::move(note);
  return outcome;
}

LifecycleOutcome closeEdit(const LifecycleEdit& edit, const Facts& facts, LifecycleRecord record) {
  record.issueID = issueID(edit.iid);
  record.transaction = "close";
  record.priorState = facts.state;
  record.actor = edit.actor;
  record.timestamp = edit.updatedAt;
  record.basis = "gitlab:issues:closed";
  record.effectiveContractRevision = *facts.revision;
  Violations violations = check(record);
  // The record serves only the rule check and is not kept, so a close yields no audit record from
  // here.
  return judged(std::move(record), std::move(violations), *facts.revision, false);
}

LifecycleOutcome bodyEdit(const LifecycleEdit& edit, const Facts& facts, LifecycleRecord record) {
  // Without the previous body there is no earlier state to compare, so the edit is noted rather
  // than judged.
  if (!edit.previousBody) return noted("no_body_change");
  const auto earlier = ContractFile::extract(*edit.previousBody);
  if (!earlier) return blocked(earlier.error().code);
  const JV prior = member(member(*earlier, "workflow"), "state");
  if (unhashable(prior)) return blocked("unhashable_workflow_state");
  // Other changes to the body are not judged here; only a change of workflow state goes on to the
  // rules.
  if (JSONV::equal(prior, facts.state)) return noted("workflow_state_unchanged");

  record.issueID = issueID(edit.iid);
  record.priorState = prior;
  record.newState = facts.state;
  record.actor = edit.actor;
  record.timestamp = edit.updatedAt;
  record.effectiveContractRevision = *facts.revision;
  Violations violations;
  // Three cases: entering blocked, leaving blocked, and any other change. Entering stores the
  // state left behind, which a later resume must return to.
  if (isString(facts.state, "blocked") && !isString(prior, "blocked")) {
    record.transaction = "block";
    record.basis = "gitlab:issues:edited:block";
    record.blockedPriorState = prior;
    violations = checkAudit(record);
  } else if (isString(prior, "blocked")) {
    // The block audit is looked up with the revision of the previous body, while the resume record
    // carries the revision of the new one.
    std::optional<std::string> earlierRevision;
    if (const std::string* r = member(member(*earlier, "contract_metadata"), "semantic_revision").string()) {
      earlierRevision = *r;
    }
    BlockAudit audit = blockAuditRecord(edit.auditRecord, edit.iid, earlierRevision);
    violations = std::move(audit.violations);
    // If the block was recorded from state "A", resuming to "B" is a violation. Without a usable
    // record there is no target to compare, and the violations of the lookup stand alone.
    if (audit.record && !JSONV::equal(facts.state, audit.record->blockedPriorState)) {
      violations.emplace_back("resume_target_must_match_recorded_prior_state");
    }
    record.transaction = "resume";
    record.basis = "gitlab:issues:edited:resume";
    record.priorState = "blocked";
    record.blockedPriorState = audit.record ? audit.record->blockedPriorState : JV();
    // Appended, so the lookup's violations are kept beside those of the resume record itself.
    rules::append(violations, checkAudit(record));
  } else {
    record.transaction = "state-transition";
    record.basis = "gitlab:issues:edited";
    violations = check(record);
  }
  // Block and resume hand their record back for the audit trail; a plain transition does not. Read
  // before the record is moved in the next statement.
  const bool keep = record.transaction != "state-transition";
  return judged(std::move(record), std::move(violations), *facts.revision, keep);
}

}  // namespace

LifecycleOutcome checkEdit(const LifecycleEdit& edit) {
  if (std::ranges::find(kActions, std::string_view(edit.action)) == kActions.end()) {
    return blocked("unsupported_issue_event:" + edit.action);
  }
  const auto contract = ContractFile::extract(edit.body);
  if (!contract) return blocked(contract.error().code);

  Violations found;
  auto facts = readFacts(edit, *contract, found);
  // A blocked ending replaces any violations collected so far.
  if (!facts) return std::move(facts.error());
  // Past this point the state is a string, the revision is present, and one owner label matches
  // the contract.
  if (!found.empty()) return ending(LifecycleOutcome::Status::failed, std::move(found));

  LifecycleRecord base;
  // Both can be set outright, because a stale contract or an owner mismatch has already returned
  // above.
  base.contractFresh = true;
  base.ownershipFresh = true;
  base.authorizationFresh = !facts->stale.contains("authorization");
  base.evidenceFresh = !facts->stale.contains("evidence");

  if (edit.action == "completion-reconciliation") {
    return completionReconciliation(edit, facts->state, *facts->revision, base);
  }
  if (edit.action == "origin-reconciliation") return originReconciliation(edit, facts->state, *facts->revision, base);
  if (edit.action == "closed") return closeEdit(edit, *facts, std::move(base));
  return bodyEdit(edit, *facts, std::move(base));
}

}  // namespace quv::workflow::Lifecycle
