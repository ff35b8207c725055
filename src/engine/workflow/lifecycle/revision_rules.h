// The two rules that judge an edit beside the transition rules: a resume rests on the authoritative record of
// the block it ends, and an edited contract either keeps its semantic revision and changes only its
// lifecycle fields, or names the revision in force as its predecessor. Pure functions; nothing throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/workflow/json/jv.h"
#include "engine/workflow/lifecycle/lifecycle_record.h"
#include "engine/workflow/lifecycle/lifecycle_rules.h"

namespace quv::workflow::Lifecycle {

// The stored block record read back, and what is wrong with it.
struct BlockAudit {
  std::optional<LifecycleRecord> record;  // whenever the stored value is an object, violations or not
  Violations violations;
  friend bool operator==(const BlockAudit&, const BlockAudit&) = default;
};

// Tests that `stored` is a block record of issue `iid` in the supported format, made under
// `blockedRevision` (the revision of the contract the issue carried while blocked), reads it back and
// judges it again with checkAudit. Anything but an object gives only
// "missing_authoritative_lifecycle_audit_record".
BlockAudit blockAuditRecord(const JV& stored, std::int64_t iid, const std::optional<std::string>& blockedRevision);

// The contract revision rule for `candidate` against the contract in force (none for a new issue or an
// unreadable current body) and the revision in force (null when there is none): no violation,
// "same_revision_content_mutation_requires_semantic_revision_bump" or "stale_contract".
Violations authorizeRevision(const JObject& candidate, const std::optional<JObject>& current,
                             const JV& currentRevision);

// A copy of the contract whose "workflow" object lacks "state" and "blocked_reason"; a contract without a
// "workflow" object gets an empty one (after its other keys when it had none).
JObject withoutLifecycle(const JObject& contract);

}  // namespace quv::workflow::Lifecycle
