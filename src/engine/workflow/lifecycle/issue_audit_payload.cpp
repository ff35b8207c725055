/*
 * Serializes a lifecycle record into the one-line JSON that goes between the audit markers.
 * payload first checks the state-like fields, then feeds a Writer one member at a time, and the
 * Writer adds commas, keys and escaped text to a single buffer. The order of the calls is the
 * order of the members in the output.
 */
#include <array>
#include <utility>

#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/lifecycle/issue_audit.h"

namespace quv::workflow::IssueAudit {
namespace {

// A JSON string literal that cannot end the HTML comment around it.
void appendText(std::string& out, std::string_view text) {
  // Marks where the new literal starts, so that the escaping below touches only this literal and
  // not the JSON already in `out`.
  const std::size_t from = out.size();
  JSONIndent::appendString(out, text);
  std::string_view literal(out.data() + from, out.size() - from);
  if (literal.find_first_of("<>&") == std::string_view::npos) return;
  std::string written;
  written.reserve(literal.size() + 12);
  for (const char c : literal) {
    switch (c) {
      case '<': written += "\\u003c"; break;
      case '>': written += "\\u003e"; break;
      case '&': written += "\\u0026"; break;
      default: written.push_back(c);
    }
  }
  out.resize(from);
  out += written;
}

// Appends members to one growing object. Call finish() once, at the end: it closes the brace and
// moves the buffer out.
class Writer {
 public:
  void key(std::string_view name) {
    // The buffer starts as "{", so a size of 1 means no member has been written yet and no comma
    // is due.
    if (out_.size() > 1) out_.push_back(',');
    appendText(out_, name);
    out_.push_back(':');
  }
  void text(std::string_view name, std::string_view value) {
    key(name);
    appendText(out_, value);
  }
  // Writes null for anything that is not a string, so a number would vanish silently; payload
  // rejects such values before it gets here.
  void textOrNull(std::string_view name, const JV& value) {
    key(name);
    if (const std::string* s = value.string()) {
      appendText(out_, *s);
    } else {
      out_ += "null";
    }
  }
  // For members held as plain strings, where an empty one stands for no value and is written as
  // null instead of "".
  void textNullWhenEmpty(std::string_view name, std::string_view value) {
    key(name);
    if (value.empty()) {
      out_ += "null";
    } else {
      appendText(out_, value);
    }
  }
  void flag(std::string_view name, bool value) {
    key(name);
    out_ += value ? "true" : "false";
  }
  // Adds the value without quoting or escaping, so it must already be valid JSON.
  void raw(std::string_view name, std::string_view value) {
    key(name);
    out_ += value;
  }
  std::string finish() {
    out_.push_back('}');
    return std::move(out_);
  }

 private:
  std::string out_ = "{";
};

// The version depends on the transaction alone. A block record gets "1.0.0", the one version
// blockAuditRecord accepts.
std::string_view schemaVersion(std::string_view transaction) {
  if (transaction == "completion-reconciliation") return "1.1.0";
  if (transaction == "origin-reconciliation") return "1.2.0";
  return "1.0.0";
}

}  // namespace

std::expected<std::string, IssueDraftError> payload(const LifecycleRecord& r) {
  const std::array<const JV*, 9> stateLike = {
      &r.priorState,           &r.newState,   &r.priorDisposition,           &r.newDisposition,
      &r.blockedPriorState,    &r.survivingIssueID, &r.humanCompletionDisposition, &r.earliestObservedState,
      &r.humanRecoveryDisposition};
  // Runs before anything is written, so a bad field gives an error and no partial JSON. A
  // priorState holding the number 3 fails here; null and any string pass.
  for (const JV* value : stateLike) {
    if (value->string() == nullptr && !value->isNull())
      return std::unexpected(IssueDraftError{"lifecycle record field is " + JSONV::typeName(*value) + ", not text"});
  }
  Writer w;
  w.text("issue_id", r.issueID);
  w.text("transaction", r.transaction);
  w.textOrNull("prior_state", r.priorState);
  w.textOrNull("new_state", r.newState);
  w.textOrNull("prior_disposition", r.priorDisposition);
  w.textOrNull("new_disposition", r.newDisposition);
  w.text("actor", r.actor);
  w.text("timestamp", r.timestamp);
  w.text("basis", r.basis);
  w.text("effective_contract_revision", r.effectiveContractRevision);
  w.flag("contract_fresh", r.contractFresh);
  w.flag("ownership_fresh", r.ownershipFresh);
  w.flag("authorization_fresh", r.authorizationFresh);
  w.flag("evidence_fresh", r.evidenceFresh);
  w.textOrNull("blocked_prior_state", r.blockedPriorState);
  // The list is written empty for every record.
  w.raw("resulting_issue_ids", "[]");
  w.textOrNull("surviving_issue_id", r.survivingIssueID);
  w.flag("ownership_inherited", r.ownershipInherited);
  w.flag("authorization_inherited", r.authorizationInherited);
  w.flag("change_targets_inherited", r.changeTargetsInherited);
  w.flag("child_pr_merged", r.childPRMerged);
  w.flag("parent_completion_claimed", r.parentCompletionClaimed);
  w.flag("parent_completion_evidence", r.parentCompletionEvidence);
  w.flag("platform_merged", r.platformMerged);
  w.flag("implementation_complete", r.implementationComplete);
  w.flag("platform_closed", r.platformClosed);
  w.textOrNull("human_completion_disposition", r.humanCompletionDisposition);
  w.flag("completion_evidence_conflicting", r.completionEvidenceConflicting);
  w.flag("completion_evidence_replayed", r.completionEvidenceReplayed);
  w.flag("retrospective_transition_requested", r.retrospectiveTransitionRequested);
  w.textOrNull("earliest_observed_state", r.earliestObservedState);
  w.textOrNull("human_recovery_disposition", r.humanRecoveryDisposition);
  w.textNullWhenEmpty("origin_reconciliation_decision_context_ref", r.originDecisionContextRef);
  w.textNullWhenEmpty("origin_reconciliation_implementation_context_ref", r.originImplementationContextRef);
  w.textNullWhenEmpty("origin_reconciliation_investigation_evidence_ref", r.originInvestigationEvidenceRef);
  w.flag("origin_reconciliation_replayed", r.originReplayed);
  // Derived from the transaction, not read from the record, so a new transaction with its own
  // version needs a case in schemaVersion.
  w.text("schema_version", schemaVersion(r.transaction));
  w.text("record_type", kRecordType);
  return w.finish();
}

}  // namespace quv::workflow::IssueAudit
