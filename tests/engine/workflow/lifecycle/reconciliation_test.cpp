/*
 * Checks the two reconciliation transactions of Lifecycle, completion and origin, by feeding them
 * hand-made edits and comparing the whole outcome. Small builders turn JSON text into facts and
 * issue bodies, editOf packs them into an edit, and the table tests run one row at a time through
 * a transaction and on to expectOutcome. A row expects one of two endings: the rules ran and a
 * record exists, or the input stopped the work earlier and there is none. Separate tests look at
 * the fields of the built record, and one calls the completion rules directly. No state is shared
 * between tests or rows, since each call gets its own base record.
 */
#include "engine/workflow/lifecycle/reconciliation.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/lifecycle/lifecycle_rules.h"

namespace quv::workflow {
namespace {

using Codes = std::vector<std::string>;
using Status = LifecycleOutcome::Status;

// A text that fails to decode marks the test as failed but doesn't end it; the caller goes on with
// a null value.
JV json(std::string_view text) {
  auto value = JSONV::decode(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : JV();
}

// Puts the contract between the start and end markers inside an otherwise ordinary body. The
// contract text isn't checked, which lets a row pass {nope} and reach the malformed_json outcome.
std::string bodyAt(std::string_view contract) {
  return "## Goal\n\nShip it.\n\n<!-- agent-workflow-contract:v1:start\n" + std::string(contract) +
         "\nagent-workflow-contract:v1:end -->\n";
}

// Sets the four freshness flags so that a row sees only the violations it provokes. With a default
// record instead, the audit test below gets stale_contract, stale_ownership and stale_evidence.
LifecycleRecord freshBase() {
  LifecycleRecord base;
  base.contractFresh = base.ownershipFresh = base.authorizationFresh = base.evidenceFresh = true;
  return base;
}

// Each transaction reads its own facts slot: completion tests leave origin null, and origin tests
// leave completion null and pass no previous body. The fixed iid, time and actor come back in the
// built record, where iid 7 becomes the issue ID #7.
LifecycleEdit editOf(std::optional<std::string> previousBody, JV completion, JV origin) {
  LifecycleEdit edit;
  edit.iid = 7;
  edit.updatedAt = "2024-05-01T10:00:00Z";
  edit.actor = "agent::AB12";
  edit.previousBody = std::move(previousBody);
  edit.completion = std::move(completion);
  edit.origin = std::move(origin);
  return edit;
}

// hasRecord tells a failure found by the rules, which still carries a record, from one that ended
// before a record was built. Status alone can't, because failed occurs in both.
struct Expected {
  Status status;
  Codes violations;
  bool hasRecord;
};

// Violations are compared as a list, so the order in which the rules report is part of what is
// tested. The checks are non-fatal, so one bad row doesn't hide the rows after it, and name says
// which row it was.
void expectOutcome(const LifecycleOutcome& got, const Expected& want, std::string_view transaction,
                   const std::string& name) {
  EXPECT_EQ(got.status, want.status) << name;
  EXPECT_EQ(got.violations, want.violations) << name;
  EXPECT_EQ(got.record.has_value(), want.hasRecord) << name;
  EXPECT_TRUE(got.note.empty()) << name;
  // An outcome that ended before a record names no transaction and no revision.
  EXPECT_EQ(got.transaction, want.hasRecord ? transaction : "") << name;
  // The value 3 is fixed here, so a test that uses this helper has to pass "3" as the contract
  // revision.
  EXPECT_EQ(got.contractRevision, want.hasRecord ? "3" : "") << name;
}

constexpr std::string_view kReview = R"({"workflow": {"state": "review"}})";
// Left without its closing brace so that completionFacts can append members and then close it. An
// appended member may repeat a key: the row "implementation not complete" adds
// implementation_complete 0 after the true given here and expects a failure, so it relies on the
// later value winning.
constexpr std::string_view kCompletionFacts =
    R"({"new_disposition": "completed", "implementation_complete": true, "human_completion_disposition": "approved", )"
    R"("platform_merged": true)";

// The completion facts of the passing case with more members (a text that begins with ", ").
JV completionFacts(std::string_view more = "") { return json(std::string(kCompletionFacts) + std::string(more) + "}"); }

// Each row pairs an earlier body, the completion facts and the current state with the full
// outcome. The earlier body supplies the prior state, and the current state is what has to be
// done.
TEST(CompletionReconciliation, Outcomes) {
  struct Case {
    std::string name;
    std::optional<std::string> previous;
    JV facts;
    JV current;
    Expected expected;
  };
  const std::string review = bodyAt(kReview);
  // Takes the disposition as JSON text, so a string needs its own quotes and 1 is a number.
  // platform_merged is left out, and the rows that use this expect no violation for it.
  const auto withDisposition = [](std::string_view value) {
    return json(R"({"new_disposition": "completed", "implementation_complete": true, )"
                R"("human_completion_disposition": )" + std::string(value) + "}");
  };
  // Pending and rejected are known decisions that aren't approval, while "yes", 1 and an absent
  // key count as no decision. A list or an object gives blocked with no record. For the exercise
  // keys an empty string or false counts as given and only null as absent. In "every flag", 1,
  // "yes" and [0] all count as true, and platform_closed adds no code, so seven members give six
  // violations. "No earlier body" also has null facts but reports only the body, which fixes the
  // order of those two checks.
  const std::vector<Case> cases = {
      {"passes", review, completionFacts(), "done", {Status::passed, {}, true}},
      {"pending", review, withDisposition(R"("pending")"), "done",
       {Status::failed, {"human_completion_disposition_not_approved"}, true}},
      {"rejected", review, withDisposition(R"("rejected")"), "done",
       {Status::failed, {"human_completion_disposition_not_approved"}, true}},
      {"yes", review, withDisposition(R"("yes")"), "done",
       {Status::failed, {"missing_human_completion_disposition"}, true}},
      {"a number", review, withDisposition("1"), "done",
       {Status::failed, {"missing_human_completion_disposition"}, true}},
      {"absent", review, json(R"({"new_disposition": "completed", "implementation_complete": true})"), "done",
       {Status::failed, {"missing_human_completion_disposition"}, true}},
      {"a list", review, withDisposition(R"(["approved"])"), "done",
       {Status::blocked, {"unhashable_human_completion_disposition"}, false}},
      {"an object", review, withDisposition(R"({"a": 1})"), "done",
       {Status::blocked, {"unhashable_human_completion_disposition"}, false}},
      {"current approval", review, completionFacts(), "approval",
       {Status::failed, {"completion_reconciliation_requires_done_target"}, true}},
      {"current null", review, completionFacts(), JV(),
       {Status::failed, {"completion_reconciliation_requires_done_target"}, true}},
      {"no new disposition",
       review,
       json(R"({"implementation_complete": true, "human_completion_disposition": "approved"})"),
       "done",
       {Status::failed, {"completion_reconciliation_requires_completed_disposition"}, true}},
      {"earlier done", bodyAt(R"({"workflow": {"state": "done"}})"), completionFacts(), "done",
       {Status::failed, {"completion_reconciliation_invalid_source:done"}, true}},
      // An unknown prior state ends the check before the completion rules.
      {"earlier frozen", bodyAt(R"({"workflow": {"state": "frozen"}})"), completionFacts(), "done",
       {Status::failed, {"unknown_state:frozen"}, true}},
      {"earlier blocked", bodyAt(R"({"workflow": {"state": "blocked"}})"), completionFacts(), "done",
       {Status::passed, {}, true}},
      {"exercise key empty", review, completionFacts(R"(, "human_completion_exercise_mode": "")"), "done",
       {Status::failed, {"completion_exercise_not_ported"}, true}},
      {"exercise key false", review, completionFacts(R"(, "completion_delegation_resolution": false)"), "done",
       {Status::failed, {"completion_exercise_not_ported"}, true}},
      {"exercise key null", review, completionFacts(R"(, "human_completion_exercise_mode": null)"), "done",
       {Status::passed, {}, true}},
      {"every flag",
       review,
       completionFacts(R"(, "completion_evidence_conflicting": 1, "completion_evidence_replayed": "yes", )"
                       R"("retrospective_transition_requested": [0], "ownership_inherited": true, )"
                       R"("authorization_inherited": true, "change_targets_inherited": true, "platform_closed": true)"),
       "done",
       {Status::failed,
        {"conflicting_completion_evidence", "replayed_completion_evidence",
         "retrospective_transition_fabrication_forbidden", "completion_reconciliation_must_not_inherit_ownership",
         "completion_reconciliation_must_not_inherit_change_authorization",
         "completion_reconciliation_must_not_inherit_change_targets"},
        true}},
      {"implementation not complete", review, completionFacts(R"(, "implementation_complete": 0)"), "done",
       {Status::failed, {"completion_reconciliation_requires_implementation_complete"}, true}},
      // Failures before a record.
      {"no earlier body", std::nullopt, JV(), "done",
       {Status::failed, {"completion_reconciliation_prior_body_required"}, false}},
      {"earlier body without a contract", std::string("no contract here"), completionFacts(), "done",
       {Status::blocked, {"missing_issue_contract_marker"}, false}},
      {"earlier contract is no JSON", bodyAt("{nope}"), completionFacts(), "done",
       {Status::blocked, {"malformed_json"}, false}},
      {"earlier state missing", bodyAt(R"({"workflow": {}})"), completionFacts(), "done",
       {Status::failed, {"completion_reconciliation_prior_state_required"}, false}},
      {"earlier state a number", bodyAt(R"({"workflow": {"state": 3}})"), completionFacts(), "done",
       {Status::failed, {"completion_reconciliation_prior_state_required"}, false}},
      {"earlier workflow a list", bodyAt(R"({"workflow": ["review"]})"), completionFacts(), "done",
       {Status::failed, {"completion_reconciliation_prior_state_required"}, false}},
      {"facts a list", review, json("[]"), "done",
       {Status::failed, {"completion_reconciliation_facts_required"}, false}},
      {"facts absent", review, JV(), "done", {Status::failed, {"completion_reconciliation_facts_required"}, false}},
  };
  for (const Case& c : cases) {
    // The origin slot is null in every row, so no completion outcome may depend on it.
    const LifecycleOutcome got =
        Lifecycle::completionReconciliation(editOf(c.previous, c.facts, JV()), c.current, "3", freshBase());
    expectOutcome(got, c.expected, "completion-reconciliation", c.name);
  }
}

// Follows each field of the record back to its source: the earlier body, the current state, the
// edit, the facts or the base.
TEST(CompletionReconciliation, BuiltRecord) {
  LifecycleRecord base = freshBase();
  base.survivingIssueID = "#1";  // a field the builder does not set keeps the base's value
  const LifecycleOutcome got =
      Lifecycle::completionReconciliation(editOf(bodyAt(kReview), completionFacts(), JV()), "done", "3", base);
  // Fatal, because the next line dereferences the record.
  ASSERT_TRUE(got.record);
  const LifecycleRecord& r = *got.record;
  EXPECT_EQ(r.issueID, "#7");
  EXPECT_EQ(r.transaction, "completion-reconciliation");
  // The prior state comes from the contract in the earlier body, and the new state below from the
  // current state passed in.
  EXPECT_EQ(r.priorState, JV("review"));
  EXPECT_EQ(r.newState, JV("done"));
  EXPECT_EQ(r.newDisposition, JV("completed"));
  EXPECT_EQ(r.actor, "agent::AB12");
  EXPECT_EQ(r.timestamp, "2024-05-01T10:00:00Z");
  EXPECT_EQ(r.basis, "gitlab:issues:completion-reconciliation");
  EXPECT_EQ(r.effectiveContractRevision, "3");
  EXPECT_TRUE(r.platformMerged);
  EXPECT_TRUE(r.implementationComplete);
  // The facts have no platform_closed member, and an absent flag reads as false. The exercise
  // check below rests on absent keys in the same way.
  EXPECT_FALSE(r.platformClosed);
  EXPECT_EQ(r.humanCompletionDisposition, JV("approved"));
  EXPECT_FALSE(r.exerciseGiven);
  EXPECT_EQ(r.survivingIssueID, JV("#1"));
  EXPECT_TRUE(r.blockedPriorState.isNull());

  // The basis: a true member as text, else the fixed basis.
  const std::vector<std::pair<std::string, std::string>> bases = {
      {R"("")", "gitlab:issues:completion-reconciliation"},
      {"false", "gitlab:issues:completion-reconciliation"},
      {"null", "gitlab:issues:completion-reconciliation"},
      {"7", "7"},
      {"2.50", "2.5"},
      {"true", "True"},
      {R"("mr!5")", "mr!5"},
  };
  // Each member is spliced into the facts as raw JSON. An empty string, false and null fall back
  // to the fixed basis; 7 stays 7, 2.50 loses its trailing zero and becomes 2.5, and true becomes
  // True with a capital letter.
  for (const auto& [member, basis] : bases) {
    const LifecycleOutcome b = Lifecycle::completionReconciliation(
        editOf(bodyAt(kReview), completionFacts(R"(, "basis": )" + member), JV()), "done", "3", freshBase());
    ASSERT_TRUE(b.record) << member;
    EXPECT_EQ(b.record->basis, basis) << member;
    // The basis is recorded but doesn't sway the result, so a fallback passes as well.
    EXPECT_EQ(b.status, Status::passed) << member;
  }
}

// Calls the rules directly because a numeric prior state can't reach them through
// completionReconciliation: the table row "earlier state a number" ends there with
// completion_reconciliation_prior_state_required and no record. Here the number is written into
// the code's suffix as 3.
TEST(CompletionReconciliation, RulesOfAnUnknownSource) {
  LifecycleRecord r;
  r.priorState = JV::number("3");
  const Codes found = Lifecycle::checkCompletionReconciliation(r);
  // Calling front() on an empty list is undefined behaviour, so this has to be fatal. Only the
  // first code is compared, since an otherwise default record can break further rules.
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front(), "completion_reconciliation_invalid_source:3");
}

// The facts and states are those of the passing row; only the actor, the time, the revision and
// the base record are bare. What is left is the audit part of the check in its exact order, with
// the timestamp after the stale flags. stale_change_authorization, which the origin tests expect
// for a move into in-progress, is not in the list.
TEST(CompletionReconciliation, AuditFieldsStaleFlagsAndTimestamp) {
  LifecycleEdit edit = editOf(bodyAt(kReview), completionFacts(), JV());
  edit.actor.clear();
  edit.updatedAt.clear();
  const LifecycleOutcome got = Lifecycle::completionReconciliation(edit, "done", "", LifecycleRecord());
  EXPECT_EQ(got.status, Status::failed);
  EXPECT_EQ(got.violations, (Codes{"missing_actor", "missing_effective_contract_reference", "stale_contract",
                                   "stale_ownership", "stale_evidence", "missing_timestamp"}));
}

// The target and the two context references are JSON text and go in unquoted, so a caller can pass
// null, false, 12 or an object. The other members are those of a passing case, and more, which has
// to begin with a comma, can override one by repeating its key.
JV originFacts(std::string_view target, std::string_view decision, std::string_view implementation,
               std::string_view more = "") {
  return json(R"({"target_state": )" + std::string(target) +
              R"(, "blocked_prior_state": null, "earliest_observed_state": "blocked", )"
              R"("human_recovery_disposition": "approved", "origin_reconciliation_decision_context_ref": )" +
              std::string(decision) + R"(, "origin_reconciliation_implementation_context_ref": )" +
              std::string(implementation) + R"(, "origin_reconciliation_investigation_evidence_ref": "search-3")" +
              std::string(more) + "}");
}

// Passing facts with optional extra members. The number of arguments picks the overload: none or
// one lands here, three or four in the function above, so a lone argument is taken as extra
// members and not as a target.
JV originFacts(std::string_view more = "") {
  return originFacts(R"("in-progress")", R"("note-1")", R"("session-2")", more);
}

// Here the current state is the one being left and has to be blocked, while the target comes from
// the facts. That is the reverse of completion, where the current state is the one reached.
TEST(OriginReconciliation, Outcomes) {
  struct Case {
    std::string name;
    JV current;
    JV facts;
    // Edits the fresh base before the call. It must be set in every row, since calling an empty
    // std::function throws; rows with nothing to change use fresh.
    std::function<void(LifecycleRecord&)> base;
    Expected expected;
  };
  const auto fresh = [](LifecycleRecord&) {};
  const auto noAuthorization = [](LifecycleRecord& b) { b.authorizationFresh = false; };
  // Stale authorization fails a move into in-progress but not one into review. Two empty contexts
  // are equal, yet they are reported as two missing contexts and not as the same context. False
  // counts as a missing context, while the number 12 is accepted as a reference. A null target is
  // spelled None in the code and still yields a record, whereas an object or a list is blocked
  // before one exists. When the target and the human decision are both unhashable, the target is
  // named.
  const std::vector<Case> cases = {
      {"passes", "blocked", originFacts(), fresh, {Status::passed, {}, true}},
      {"stale authorization into in-progress", "blocked", originFacts(), noAuthorization,
       {Status::failed, {"stale_change_authorization"}, true}},
      {"stale authorization into review", "blocked", originFacts(R"("review")", R"("note-1")", R"("session-2")"),
       noAuthorization, {Status::passed, {}, true}},
      {"same context", "blocked", originFacts(R"("in-progress")", R"("note-1")", R"("note-1")"), fresh,
       {Status::failed, {"origin_reconciliation_same_context_self_approval"}, true}},
      {"both contexts empty", "blocked", originFacts(R"("in-progress")", R"("")", R"("")"), fresh,
       {Status::failed,
        {"origin_reconciliation_decision_context_missing", "origin_reconciliation_implementation_context_missing"},
        true}},
      {"contexts false and 12", "blocked", originFacts(R"("in-progress")", "false", "12"), fresh,
       {Status::failed, {"origin_reconciliation_decision_context_missing"}, true}},
      {"target done", "blocked", originFacts(R"("done")", R"("note-1")", R"("session-2")"), fresh,
       {Status::failed, {"origin_reconciliation_requires_active_target:done"}, true}},
      {"target blocked", "blocked", originFacts(R"("blocked")", R"("note-1")", R"("session-2")"), fresh,
       {Status::failed, {"origin_reconciliation_requires_active_target:blocked"}, true}},
      {"target absent", "blocked", originFacts("null", R"("note-1")", R"("session-2")"), fresh,
       {Status::failed, {"origin_reconciliation_requires_active_target:None"}, true}},
      {"every other rule",
       "blocked",
       json(R"({"target_state": "review", "blocked_prior_state": "planned", "earliest_observed_state": "review", )"
            R"("human_recovery_disposition": "pending", "origin_reconciliation_replayed": true, )"
            R"("retrospective_transition_requested": true, "origin_reconciliation_decision_context_ref": "a", )"
            R"("origin_reconciliation_implementation_context_ref": "b"})"),
       fresh,
       {Status::failed,
        {"origin_reconciliation_requires_absent_recorded_prior_state",
         "origin_reconciliation_investigation_evidence_missing",
         "origin_reconciliation_requires_earliest_observed_state_blocked",
         "retrospective_transition_fabrication_forbidden", "origin_reconciliation_replay_rejected",
         "human_recovery_disposition_not_approved"},
        true}},
      {"no human decision", "blocked", originFacts(R"(, "human_recovery_disposition": "ok")"), fresh,
       {Status::failed, {"missing_human_recovery_disposition"}, true}},
      // Failures before a record.
      {"current review", "review", originFacts(), fresh,
       {Status::failed, {"origin_reconciliation_requires_blocked_prior_state"}, false}},
      {"current null", JV(), originFacts(), fresh,
       {Status::failed, {"origin_reconciliation_requires_blocked_prior_state"}, false}},
      {"facts a list", "blocked", json("[1]"), fresh,
       {Status::failed, {"origin_reconciliation_facts_required"}, false}},
      {"target an object", "blocked", originFacts(R"({"a": 1})", R"("note-1")", R"("session-2")"), fresh,
       {Status::blocked, {"unhashable_target_state"}, false}},
      {"decision a list", "blocked", originFacts(R"(, "human_recovery_disposition": ["approved"])"), fresh,
       {Status::blocked, {"unhashable_human_recovery_disposition"}, false}},
      {"both unhashable: the target first", "blocked",
       originFacts(R"([])", R"("note-1")", R"("session-2")", R"(, "human_recovery_disposition": {})"), fresh,
       {Status::blocked, {"unhashable_target_state"}, false}},
  };
  for (const Case& c : cases) {
    LifecycleRecord base = freshBase();
    c.base(base);
    // No previous body is given, and the passing row shows that none is needed: a blocked issue
    // here has no recorded prior state to read back.
    const LifecycleOutcome got = Lifecycle::originReconciliation(editOf(std::nullopt, JV(), c.facts), c.current, "3", base);
    expectOutcome(got, c.expected, "origin-reconciliation", c.name);
  }
}

// The decision context is passed as the number 12 to show that the record holds it as text, and a
// basis is given to show that it replaces the fixed one.
TEST(OriginReconciliation, BuiltRecord) {
  const LifecycleOutcome got = Lifecycle::originReconciliation(
      editOf(std::nullopt, JV(), originFacts(R"("in-progress")", "12", R"("session-2")", R"(, "basis": "chat")")),
      "blocked", "3", freshBase());
  ASSERT_TRUE(got.record);
  const LifecycleRecord& r = *got.record;
  EXPECT_EQ(r.issueID, "#7");
  EXPECT_EQ(r.transaction, "origin-reconciliation");
  // The prior state is the current state passed in, and the new state below is target_state from
  // the facts.
  EXPECT_EQ(r.priorState, JV("blocked"));
  EXPECT_EQ(r.newState, JV("in-progress"));
  EXPECT_EQ(r.basis, "chat");
  EXPECT_EQ(r.earliestObservedState, JV("blocked"));
  EXPECT_EQ(r.humanRecoveryDisposition, JV("approved"));
  EXPECT_EQ(r.originDecisionContextRef, "12");
  EXPECT_EQ(r.originImplementationContextRef, "session-2");
  EXPECT_EQ(r.originInvestigationEvidenceRef, "search-3");
  // The facts leave out origin_reconciliation_replayed, which reads as not replayed.
  EXPECT_FALSE(r.originReplayed);
  EXPECT_EQ(got.status, Status::passed);
  // The same call with no basis member, which has to fall back to the text fixed for this
  // transaction.
  const LifecycleOutcome fallback =
      Lifecycle::originReconciliation(editOf(std::nullopt, JV(), originFacts()), "blocked", "3", freshBase());
  ASSERT_TRUE(fallback.record);
  EXPECT_EQ(fallback.record->basis, "gitlab:issues:origin-reconciliation");
}

}  // namespace
}  // namespace quv::workflow
