/*
 * Rebuilds a lifecycle record from stored JSON and lists what keeps it from serving as the block
 * record of a given Issue and contract revision. The raw object is checked first for schema
 * version, record type, Issue, transaction and revision. Then readBack fills a LifecycleRecord
 * through tables that pair a member pointer with a JSON key, and checkAudit adds its own
 * violations to the same list. Violations pile up instead of stopping at the first, so one call
 * reports them together.
 */
#include <array>
#include <utility>

#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/json/jsonv_repr.h"
#include "engine/workflow/lifecycle/issue_audit.h"
#include "engine/workflow/lifecycle/lifecycle_states.h"
#include "engine/workflow/lifecycle/rule_kit.h"
#include "engine/workflow/lifecycle/revision_rules.h"

namespace quv::workflow::Lifecycle {
namespace {

inline constexpr std::string_view kBlockSchemaVersion = "1.0.0";

// The members of a stored record; an absent member reads as null.
class Stored {
 public:
  // Keeps a reference and no copy, so the JObject must outlive this reader.
  explicit Stored(const JObject& object) : object_(object) {}

  const JV& value(std::string_view key) const { return member(object_, key); }
  bool matches(std::string_view key, std::string_view text) const { return isString(value(key), text); }
  // Empty for a false value, the string itself, repr of anything else.
  std::string text(std::string_view key) const {
    // A missing key, null and an empty string all give "", so callers cannot tell them apart here.
    const JV& v = value(key);
    if (!JSONV::truthy(v)) return {};
    if (const std::string* s = v.string()) return *s;
    return JSONV::repr(v);
  }
  // Only the JSON true.
  bool flag(std::string_view key) const {
    // A string "true" or a number 1 gives false here, while truth() below accepts both.
    const bool* b = value(key).boolean();
    return b != nullptr && *b;
  }
  bool truth(std::string_view key) const { return JSONV::truthy(value(key)); }

 private:
  const JObject& object_;
};

using TextField = std::pair<std::string LifecycleRecord::*, std::string_view>;
constexpr std::array<TextField, 6> kTexts{{
    {&LifecycleRecord::issueID, "issue_id"},
    {&LifecycleRecord::transaction, "transaction"},
    {&LifecycleRecord::actor, "actor"},
    {&LifecycleRecord::timestamp, "timestamp"},
    {&LifecycleRecord::basis, "basis"},
    {&LifecycleRecord::effectiveContractRevision, "effective_contract_revision"},
}};
using ValueField = std::pair<JV LifecycleRecord::*, std::string_view>;
// Copied as JSON values, so null stays distinct from an empty string, unlike the texts above.
constexpr std::array<ValueField, 5> kValues{{
    {&LifecycleRecord::newState, "new_state"},
    {&LifecycleRecord::priorDisposition, "prior_disposition"},
    {&LifecycleRecord::newDisposition, "new_disposition"},
    {&LifecycleRecord::blockedPriorState, "blocked_prior_state"},
    {&LifecycleRecord::survivingIssueID, "surviving_issue_id"},
}};
using BoolField = std::pair<bool LifecycleRecord::*, std::string_view>;
// Read with flag(): a freshness claim counts only when it is stored as a real JSON true.
constexpr std::array<BoolField, 4> kFlags{{
    {&LifecycleRecord::contractFresh, "contract_fresh"},
    {&LifecycleRecord::ownershipFresh, "ownership_fresh"},
    {&LifecycleRecord::authorizationFresh, "authorization_fresh"},
    {&LifecycleRecord::evidenceFresh, "evidence_fresh"},
}};
// Read with truth(): any truthy value sets these, so a stored 1 or a non-empty string counts as
// true.
constexpr std::array<BoolField, 6> kTruths{{
    {&LifecycleRecord::ownershipInherited, "ownership_inherited"},
    {&LifecycleRecord::authorizationInherited, "authorization_inherited"},
    {&LifecycleRecord::changeTargetsInherited, "change_targets_inherited"},
    {&LifecycleRecord::childPRMerged, "child_pr_merged"},
    {&LifecycleRecord::parentCompletionClaimed, "parent_completion_claimed"},
    {&LifecycleRecord::parentCompletionEvidence, "parent_completion_evidence"},
}};

// Members without a row in the tables keep the defaults of LifecycleRecord, so a rule that needs
// another member also needs a row here.
LifecycleRecord readBack(const Stored& stored) {
  LifecycleRecord record;
  for (const auto& [field, key] : kTexts) record.*field = stored.text(key);
  // The prior state is always a string here: a null or missing one reads as "".
  record.priorState = stored.text("prior_state");
  for (const auto& [field, key] : kValues) record.*field = stored.value(key);
  for (const auto& [field, key] : kFlags) record.*field = stored.flag(key);
  for (const auto& [field, key] : kTruths) record.*field = stored.truth(key);
  return record;
}

}  // namespace

BlockAudit blockAuditRecord(const JV& stored, std::int64_t iid, const std::optional<std::string>& blockedRevision) {
  BlockAudit out;
  const JObject* object = stored.object();
  // The one early return: with no object there is nothing to read, and out.record stays unset.
  if (object == nullptr) {
    out.violations.emplace_back("missing_authoritative_lifecycle_audit_record");
    return out;
  }
  const Stored record(*object);
  if (!record.matches("schema_version", kBlockSchemaVersion)) {
    out.violations.emplace_back("unsupported_lifecycle_audit_schema_version");
  }
  if (!record.matches("record_type", IssueAudit::kRecordType)) {
    out.violations.emplace_back("invalid_lifecycle_audit_record_type");
  }
  if (!record.matches("issue_id", issueID(iid))) out.violations.emplace_back("lifecycle_audit_issue_mismatch");
  if (!record.matches("transaction", "block")) {
    out.violations.emplace_back("resume_requires_authoritative_block_audit_record");
  }
  // Adds at most one of the two revision codes: the first when the caller has no revision to
  // compare, the second when the stored one differs.
  if (!blockedRevision) {
    out.violations.emplace_back("missing_blocked_contract_revision");
  } else if (!record.matches("effective_contract_revision", *blockedRevision)) {
    out.violations.emplace_back("lifecycle_audit_contract_revision_mismatch");
  }
  // Filled even when checks above failed, so a record that is present is not proof of a valid one;
  // callers have to look at the violations.
  out.record = readBack(record);
  rules::append(out.violations, checkAudit(*out.record));
  return out;
}

}  // namespace quv::workflow::Lifecycle
