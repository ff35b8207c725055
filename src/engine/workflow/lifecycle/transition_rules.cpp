// The rules of the transactions that move one step: state-transition, block, resume and close.
#include <algorithm>

#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/lifecycle/lifecycle_rules.h"
#include "engine/workflow/lifecycle/lifecycle_states.h"
#include "engine/workflow/lifecycle/rule_kit.h"

namespace quv::workflow::Lifecycle {
namespace {

// Steps into these states rest on fresh bindings (into in-progress also on a fresh change authorization).
bool needsFreshness(std::string_view target) {
  return target == "review" || target == "verification" || target == "approval" || target == "done";
}

}  // namespace

using rules::append;

// The first three tests return alone because later ones would mean little after them: an unknown
// target, a terminal prior state or a blocked one. From there on codes accumulate, so a bad step
// can also report freshness violations.
Violations checkStateTransition(const LifecycleRecord& record) {
  // This must stay ahead of the dereference of newState below, which relies on the target being a
  // known state name.
  if (!isKnownState(record.newState)) return {"unknown_state:" + detail(record.newState)};
  // A prior state that is not a string becomes empty text, so the lookups below have a value to
  // work with instead of a null pointer.
  const std::string prior = record.priorState.string() != nullptr ? *record.priorState.string() : std::string();
  const std::string& target = *record.newState.string();
  if (terminal().contains(prior)) return {"reopen_required:" + prior};
  if (prior == "blocked") return {"resume_transaction_required"};
  Violations found;
  const std::vector<std::string> successors = next(prior);
  if (std::ranges::find(successors, target) == successors.end()) {
    found.push_back("unsupported_transition:" + prior + "->" + target);
  }
  if (target == "in-progress") {
    append(found, freshness(record, true));
  } else if (needsFreshness(target)) {
    append(found, freshness(record, false));
  }
  // A null disposition is accepted on the way to done; only one that is present and differs from
  // "completed" is reported.
  if (target == "done" && !record.newDisposition.isNull() && !isString(record.newDisposition, "completed")) {
    found.emplace_back("done_with_noncompleted_disposition");
  }
  return found;
}

// The source is judged before the target, and only the first problem is returned.
Violations checkBlock(const LifecycleRecord& record) {
  if (!isActiveState(record.priorState)) return {"invalid_block_source:" + detail(record.priorState)};
  if (!isString(record.newState, "blocked")) return {"block_requires_new_state_blocked"};
  return {};
}

Violations checkResume(const LifecycleRecord& record) {
  Violations found;
  if (!isString(record.priorState, "blocked")) found.emplace_back("resume_requires_blocked_prior_state");
  if (!isActiveState(record.blockedPriorState)) found.emplace_back("missing_or_invalid_recorded_prior_state");
  // The new state is held against the recorded one even when that is invalid. With "review"
  // recorded, a resume to "approval" gives the must-return code; with both null the values are
  // equal and only the missing-state code appears.
  if (!JSONV::equal(record.newState, record.blockedPriorState)) {
    found.emplace_back("resume_must_return_to_recorded_prior_state");
  }
  append(found, rules::returnFreshness(record));
  return found;
}

// Closing does not change which terminal state was reached: it needs done or cancelled already in
// priorState and checks that the disposition agrees with it. An unset disposition is accepted for
// both.
Violations checkClose(const LifecycleRecord& record) {
  Violations found;
  const JV& disposition = record.newDisposition;
  const bool unset = disposition.isNull();
  if (isString(record.priorState, "done")) {
    if (!unset && !isString(disposition, "completed")) found.emplace_back("done_close_disposition_mismatch");
  } else if (isString(record.priorState, "cancelled")) {
    // Every closing disposition but "completed" closes a cancelled issue.
    const bool closing = disposition.string() != nullptr && *disposition.string() != "completed" &&
                         dispositions().contains(*disposition.string());
    if (!unset && !closing) found.emplace_back("invalid_cancelled_close_disposition");
  } else {
    found.emplace_back("close_requires_terminal_canonical_state");
  }
  // This runs for each prior state, so it can add to a code from above: a cancelled issue with a
  // text outside dispositions() gets both invalid_cancelled_close_disposition and
  // unknown_disposition.
  if (!unset && (disposition.string() == nullptr || !dispositions().contains(*disposition.string()))) {
    found.push_back("unknown_disposition:" + detail(disposition));
  }
  append(found, freshness(record, false));
  return found;
}

}  // namespace quv::workflow::Lifecycle
