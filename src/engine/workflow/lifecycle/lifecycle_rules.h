// The lifecycle rules: pure functions that judge one record and return the violation codes it breaks, in
// the order the rules meet them (never sorted, never deduplicated). An empty list means the transaction is
// allowed. Any record, however malformed, gives codes and never an exception.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/regex.h"
#include "engine/workflow/lifecycle/lifecycle_record.h"

namespace quv::workflow::Lifecycle {

using Violations = std::vector<std::string>;

// The audit fields, then the rules of the record's transaction. An unknown transaction is reported before
// an unknown prior state, and that before a transaction that is not carried out; each of those ends it.
Violations check(const LifecycleRecord& record);
// check, then the timestamp rule, then, for a block, the recorded prior state against the state it leaves.
Violations checkAudit(const LifecycleRecord& record);

// Issue, actor, basis and contract revision must not be empty.
Violations auditFields(const LifecycleRecord& record);
// The contract, ownership and evidence bindings must be fresh, and the change authorization when asked.
Violations freshness(const LifecycleRecord& record, bool authorization);
// prefix + "_must_not_inherit_…" for each inheritance flag that is set.
Violations noninheritance(const LifecycleRecord& record, std::string_view prefix);

Violations checkStateTransition(const LifecycleRecord& record);
Violations checkBlock(const LifecycleRecord& record);
Violations checkResume(const LifecycleRecord& record);
Violations checkClose(const LifecycleRecord& record);
Violations checkCompletionReconciliation(const LifecycleRecord& record);
Violations checkOriginReconciliation(const LifecycleRecord& record);

// The ISO 8601 date, optionally with a time of hour, minutes or seconds and a fraction, and an offset after
// a time; "Z" stands for +00:00. The calendar is checked (year 0000 is a leap year); the fraction and the
// offset seconds are not judged.
bool isoTimestamp(std::string_view text);
inline constexpr std::string_view isoPattern =
    "\\A([0-9]{4})-([0-9]{2})-([0-9]{2})(?:[T ]([0-9]{2})(?::([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]{1,6}))?)?)?"
    "(?:([+-])([0-9]{2}):?([0-9]{2})(?::?([0-9]{2}))?)?)?\\z";
// isoPattern compiled, once.
const std::shared_ptr<const Regex>& isoRe();

}  // namespace quv::workflow::Lifecycle
