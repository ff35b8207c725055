// An issue edit judged as a lifecycle transaction: the edit document's decoder, checkEdit over the owner,
// metadata, stale bindings and the transaction the state change amounts to, and the two results of run.
#include "engine/workflow/lifecycle/lifecycle_edit_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow {
namespace {

using Codes = std::vector<std::string>;
using Status = LifecycleOutcome::Status;
using CheckStatus = WorkflowCheckResult::Status;

// Default metadata of every contract built here. The revision r1 is also the one blockRecord names
// and the one the table expects in contractRevision, so the three have to change together.
constexpr std::string_view kEffective = R"({"status":"effective","semantic_revision":"r1"})";

// The arguments are JSON fragments pasted in as they stand, so a string has to bring its own
// quotes: R"("ready")" gives "state":"ready", while null, 3 or [1] give a state or owner of
// another type. The table uses this to build contracts that parse as JSON but hold the wrong kind
// of value.
std::string contract(std::string_view state, std::string_view owner = R"("agent::AB12")",
                     std::string_view meta = kEffective) {
  return R"({"workflow":{"state":)" + std::string(state) + R"(,"owner":)" + std::string(owner) +
         R"(},"contract_metadata":)" + std::string(meta) + "}";
}

// Puts the contract JSON between the start and end marker lines, after some ordinary prose. A body
// that lacks these markers is judged as missing_issue_contract_marker, so the exact marker text
// matters to nearly every case here.
std::string bodyWith(std::string_view contractJSON) {
  return "## Goal\n\nShip it.\n\n<!-- agent-workflow-contract:v1:start\n" + std::string(contractJSON) +
         "\nagent-workflow-contract:v1:end -->\n";
}

// A text that does not parse is reported as a non-fatal failure and yields a null value, so the
// calling test runs on without dereferencing an empty result.
JV json(std::string_view text) {
  auto value = JSONV::decode(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value ? *value : JV();
}

// The block record of issue 7 made under r1, which left `prior`.
JV blockRecord(std::string_view prior) {
  // Unlike in contract(), `prior` is a bare word here, since the quotes around it are part of the
  // literal. It goes in twice, as prior_state and as blocked_prior_state, because a block record
  // has to remember the state it left.
  return json(R"({"schema_version":"1.0.0","record_type":"issue-lifecycle-transaction-audit","issue_id":"#7",)"
              R"("transaction":"block","prior_state":")" + std::string(prior) +
              R"(","new_state":"blocked","blocked_prior_state":")" + std::string(prior) +
              R"(","actor":"agent::AB12","basis":"gitlab:issues:edited:block","timestamp":"2024-05-01T09:00:00Z",)"
              R"("effective_contract_revision":"r1","contract_fresh":true,"ownership_fresh":true,)"
              R"("authorization_fresh":true,"evidence_fresh":true})");
}

// An edit of issue 7 by its owner from `from` to `to` (state JSON literals).
LifecycleEdit edit(std::string_view from, std::string_view to) {
  // The actor, one of the labels and the default contract owner all name agent::AB12, so the edit
  // passes the owner check until a case changes one of them. The extra label "bug" shows that
  // labels of another form do not count as owners.
  LifecycleEdit e;
  e.iid = 7;
  e.labels = {"bug", "agent::AB12"};
  e.updatedAt = "2024-05-01T10:00:00Z";
  e.actor = "agent::AB12";
  e.action = "edited";
  // Both bodies share owner and metadata, so the state is the only difference between them and the
  // revision stays r1 on both sides.
  e.previousBody = bodyWith(contract(from));
  e.body = bodyWith(contract(to));
  return e;
}

// Collects the message of each result for a document that cannot be decoded. On the way it
// requires every result to be blocked, with exactly one unreadable_input finding and no path.
std::vector<std::string> decodeMessages(std::string_view document) {
  std::vector<std::string> out;
  for (const WorkflowCheckResult& r : Lifecycle::validate(document)) {
    EXPECT_EQ(r.status, CheckStatus::blocked) << document;
    EXPECT_EQ(r.findings.size(), 1u) << document;
    // The size check above does not stop the function, so an empty list has to be skipped before
    // findings[0] is read.
    if (r.findings.empty()) continue;
    EXPECT_EQ(r.findings[0].code, "unreadable_input");
    EXPECT_FALSE(r.findings[0].path);
    out.push_back(r.findings[0].message);
  }
  return out;
}

// Pins the exact wording of decoding errors, in three groups: text that is not one JSON value, a
// document that is not an object, and a field of the wrong type.
TEST(LifecycleValidate, DecoderTexts) {
  // Errors in issue_iid name the kind of value found, or quote the number as it was spelled.
  // Errors in the string and label fields name only the expected type, which is why they use the
  // shorter prefix below.
  const std::string prefix = "json: cannot unmarshal ";
  // Ends in the dot before the field name, so field + "body of type string" reads "into Go struct
  // field .body of type string".
  const std::string field = prefix + "into Go struct field .";
  struct Case {
    std::string document;
    std::string message;
  };
  // Some rows fix more than wording. 1e3 is refused although its value is whole, and
  // 9223372036854775808 is one more than a signed 64-bit integer can hold. With both issue_iid and
  // labels wrong, only issue_iid is reported, so one error ends the decoding. With ACTION and body
  // both wrong, body is reported although it stands second, so the order of the report is not that
  // of the document.
  const std::vector<Case> cases = {
      {"", "unexpected end of JSON input"},
      {"{} {}", "extra data after the JSON value"},
      {"\"\xff\"", "invalid UTF-8"},
      {"[]", prefix + "list into Go value of type edit"},
      {"null", prefix + "NoneType into Go value of type edit"},
      {"5", prefix + "int into Go value of type edit"},
      {"5.0", prefix + "float into Go value of type edit"},
      {R"("x")", prefix + "str into Go value of type edit"},
      {"true", prefix + "bool into Go value of type edit"},
      {R"({"issue_iid":1.5})", prefix + "number 1.5 into Go struct field .issue_iid of type int"},
      {R"({"issue_iid":1e3})", prefix + "number 1e3 into Go struct field .issue_iid of type int"},
      {R"({"issue_iid":9223372036854775808})",
       prefix + "number 9223372036854775808 into Go struct field .issue_iid of type int"},
      {R"({"issue_iid":"12"})", prefix + "str into Go struct field .issue_iid of type int"},
      {R"({"issue_iid":true})", prefix + "bool into Go struct field .issue_iid of type int"},
      {R"({"issue_iid":[1]})", prefix + "list into Go struct field .issue_iid of type int"},
      {R"({"labels":["a",3]})", field + "labels of type string"},
      {R"({"labels":"agent::AB12"})", field + "labels of type []string"},
      {R"({"labels":{}})", field + "labels of type []string"},
      {R"({"issue_iid":"x","labels":3})", prefix + "str into Go struct field .issue_iid of type int"},
      {R"({"updated_at":1})", field + "updated_at of type string"},
      {R"({"previous_body":false})", field + "previous_body of type string"},
      {R"({"body":[]})", field + "body of type string"},
      {R"({"action":{}})", field + "action of type string"},
      {R"({"ACTION":3,"body":1})", field + "body of type string"},
  };
  // The message is expected twice because validate answers with two results, lifecycle and
  // revision, and an undecodable document blocks both alike.
  for (const Case& c : cases) {
    EXPECT_EQ(decodeMessages(c.document), (std::vector<std::string>{c.message, c.message})) << c.document;
  }
  // The order of the two results is part of the contract: the tests of run further down pick them
  // by index.
  const auto results = Lifecycle::validate("[]");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].validator, "issue-lifecycle");
  EXPECT_EQ(results[1].validator, "issue-revision");
}

TEST(LifecycleValidate, FieldsAndKeyLookup) {
  // A null field is the same as an absent one and keeps its default. The "actor" in the document
  // is ignored: the decoded edit carries the fixed actor expected below, so a document cannot
  // choose who is acting.
  const auto defaults = Lifecycle::decodeEdit(R"({"issue_iid":null,"labels":null,"previous_body":null,"actor":"x"})");
  ASSERT_TRUE(defaults) << defaults.error();
  LifecycleEdit want;
  want.actor = "quv:validate-lifecycle";
  EXPECT_EQ(*defaults, want);

  // Every field given at once. The issue number may be negative, and the audit record and the two
  // reconciliation fields take a list, an object and a string here, so the decoder keeps them as
  // raw JSON and leaves their shape to later checks.
  const auto full = Lifecycle::decodeEdit(
      R"({"issue_iid":-12,"labels":["a","b"],"updated_at":"t","previous_body":"","body":"B","action":"closed",)"
      R"("lifecycle_audit_record":[1],"completion_reconciliation":{"a":1},"origin_reconciliation":"o"})");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->iid, -12);
  EXPECT_EQ(full->labels, (Codes{"a", "b"}));
  EXPECT_EQ(full->updatedAt, "t");
  // An empty previous body has to stay distinct from an absent one, since checkEdit passes an
  // absent one as no_body_change but blocks on an empty one for its missing marker.
  EXPECT_EQ(full->previousBody, std::optional<std::string>(""));
  EXPECT_EQ(full->body, "B");
  EXPECT_EQ(full->action, "closed");
  EXPECT_EQ(full->auditRecord, json("[1]"));
  EXPECT_EQ(full->completion, json(R"({"a":1})"));
  EXPECT_EQ(full->origin, JV("o"));
  EXPECT_EQ(full->actor, "quv:validate-lifecycle");

  // Decodes a document and returns only its labels, to show which key was read. An exact key wins
  // wherever it stands in the document; without one, the first key that differs only in case is
  // taken.
  const auto labels = [](std::string_view document) {
    const auto e = Lifecycle::decodeEdit(document);
    EXPECT_TRUE(e) << document;
    return e ? e->labels : Codes{};
  };
  EXPECT_EQ(labels(R"({"Labels":["capital"]})"), Codes{"capital"});
  EXPECT_EQ(labels(R"({"Labels":["capital"],"labels":["exact"]})"), Codes{"exact"});
  EXPECT_EQ(labels(R"({"labels":["exact"],"LABELS":["upper"]})"), Codes{"exact"});
  EXPECT_EQ(labels(R"({"LaBeLs":["first"],"LABELS":["second"]})"), Codes{"first"});
  // The exact key holding null counts as absent; a differently cased one is not consulted then.
  EXPECT_EQ(labels(R"({"Labels":["capital"],"labels":null})"), Codes{});
}

// One row of the checkEdit table: how the base edit is altered and everything the outcome should
// then hold.
struct EditCase {
  std::string name;
  // Applied to a fresh edit that goes from ready to ready, so a row states only what differs from
  // an edit that passes.
  std::function<void(LifecycleEdit&)> change;
  Status status;
  // Empty when the judgement ended before the state change was given a transaction, or when there
  // was no change to name.
  std::string transaction;
  // Filled only where an edit passes without a transaction, to say why there was nothing to judge.
  std::string note;
  // Compared as a list, so the order of the codes counts as well as their presence.
  Codes violations;
  // Whether the outcome carries an audit record. The block and resume rows expect one even when
  // they fail; the state-transition and close rows expect none.
  bool record;
};

// Runs every row through checkEdit and again through run. Blocked stands for input that could not
// be judged, such as a missing marker or a list where a state belongs; failed stands for input
// that was read and broke a rule.
TEST(LifecycleCheckEdit, Table) {
  const std::string ready = bodyWith(contract(R"("ready")"));
  // Replaces only the metadata and keeps state and owner valid. The text is captured by copy
  // because the returned function runs after this call has ended.
  auto withMeta = [](std::string meta) {
    return [meta](LifecycleEdit& e) { e.body = bodyWith(contract(R"("ready")", R"("agent::AB12")", meta)); };
  };
  // Keeps status and revision valid around the given stale_bindings value, which is again raw
  // JSON: "null" makes the key present but not a list.
  auto stale = [](std::string entries) {
    return R"({"status":"effective","semantic_revision":"r1","stale_bindings":)" + entries + "}";
  };
  const std::vector<EditCase> cases = {
      {"reopen is no event", [](LifecycleEdit& e) { e.action = "reopen"; e.body = ""; }, Status::blocked, "", "",
       {"unsupported_issue_event:reopen"}, false},
      {"an event in another case", [](LifecycleEdit& e) { e.action = "Edited"; }, Status::blocked, "", "",
       {"unsupported_issue_event:Edited"}, false},
      {"no contract", [](LifecycleEdit& e) { e.body = "## Goal\n"; }, Status::blocked, "", "",
       {"missing_issue_contract_marker"}, false},
      {"two owner labels", [](LifecycleEdit& e) { e.labels = {"agent::AB12", "agent::CD34"}; }, Status::failed, "", "",
       {"exactly_one_agent_owner_required"}, false},
      {"no owner label of the right form",
       [](LifecycleEdit& e) { e.labels = {"agent::ab12", "agent::ABC", "agent::ABCDE"}; }, Status::failed, "", "",
       {"exactly_one_agent_owner_required"}, false},
      {"owner without the prefix",
       [](LifecycleEdit& e) { e.body = bodyWith(contract(R"("ready")", R"("AB12")")); }, Status::failed, "", "",
       {"issue_contract_owner_mismatch"}, false},
      {"owner null", [](LifecycleEdit& e) { e.body = bodyWith(contract(R"("ready")", "null")); }, Status::failed, "",
       "", {"issue_contract_owner_mismatch"}, false},
      {"stale bindings null, even without an owner",
       [&](LifecycleEdit& e) {
         // Without labels the owner check would give exactly_one_agent_owner_required. Its absence
         // from the expected codes shows that a blocking problem is reported alone and not mixed
         // with failures.
         withMeta(stale("null"))(e);
         e.labels.clear();
       },
       Status::blocked, "", "", {"stale_bindings_not_a_list"}, false},
      {"a stale binding that is a string", withMeta(stale(R"(["contract"])")), Status::failed, "", "",
       {"unknown_stale_binding_category:<malformed>"}, false},
      {"a disposition that is a list, after a malformed entry",
       [&](LifecycleEdit& e) {
         // The first entry alone would give the <malformed> code. The list used as disposition in
         // the second entry blocks the check, and the code of the first is dropped along with the
         // owner failure.
         withMeta(stale(R"(["x",{"disposition":["stale"],"binding":"contract"}])"))(e);
         e.labels.clear();
       },
       Status::blocked, "", "", {"unhashable_stale_binding_disposition"}, false},
      {"an active binding of no category",
       withMeta(stale(R"([{"disposition":"stale","binding":"  Foo Bar "},{"disposition":"reauthorize"}])")),
       Status::failed, "", "", {"unknown_stale_binding_category:foo bar", "unknown_stale_binding_category:<missing>"},
       false},
      {"an inactive binding of no category", withMeta(stale(R"([{"disposition":"done","binding":"Foo"}])")),
       Status::passed, "", "workflow_state_unchanged", {}, false},
      {"a stale contract binding", withMeta(stale(R"([{"disposition":"blocked","binding":"Contract text"}])")),
       Status::failed, "", "", {"current_contract_not_effective"}, false},
      {"not effective", withMeta(R"({"status":"draft","semantic_revision":"r1"})"), Status::failed, "", "",
       {"current_contract_not_effective"}, false},
      {"every failed ending code in order",
       [](LifecycleEdit& e) {
         // Breaks everything that fails without blocking, to fix the order of the codes: no owner
         // label, a binding that is the number 1, an active binding of unknown category, no
         // status, no state, and a revision that is a number and so counts as missing. No
         // transaction is judged after these.
         e.labels = {};
         e.body = bodyWith(R"({"workflow":{"owner":"agent::AB12"},"contract_metadata":{"semantic_revision":1,)"
                           R"("stale_bindings":[1,{"disposition":"stale","binding":"x"}]}})");
       },
       Status::failed, "", "",
       {"exactly_one_agent_owner_required", "unknown_stale_binding_category:<malformed>",
        "unknown_stale_binding_category:x", "current_contract_not_effective", "missing_current_workflow_state",
        "missing_effective_contract_revision"},
       false},
      {"no previous body", [](LifecycleEdit& e) { e.previousBody.reset(); }, Status::passed, "", "no_body_change", {},
       false},
      {"an empty previous body", [](LifecycleEdit& e) { e.previousBody = ""; }, Status::blocked, "", "",
       {"missing_issue_contract_marker"}, false},
      {"an earlier state that is a list", [](LifecycleEdit& e) { e.previousBody = bodyWith(contract("[1]")); },
       Status::blocked, "", "", {"unhashable_workflow_state"}, false},
      {"ready to ready", [](LifecycleEdit&) {}, Status::passed, "", "workflow_state_unchanged", {}, false},
      {"blocked to blocked",
       [](LifecycleEdit& e) {
         // Both sides are blocked, so this is no resume and needs no block record; equal states
         // end the check first.
         e.previousBody = bodyWith(contract(R"("blocked")"));
         e.body = bodyWith(contract(R"("blocked")"));
       },
       Status::passed, "", "workflow_state_unchanged", {}, false},
      {"the number 3 to the string 3",
       [](LifecycleEdit& e) {
         // The number 3 and the string "3" print alike in a code but are different values, so this
         // counts as a change of state and goes on to fail as unknown, with the code given once.
         e.previousBody = bodyWith(contract("3"));
         e.body = bodyWith(contract(R"("3")"));
       },
       Status::failed, "state-transition", "", {"unknown_state:3"}, false},
      {"ready to planned", [](LifecycleEdit& e) { e.body = bodyWith(contract(R"("planned")")); }, Status::passed,
       "state-transition", "", {}, false},
      {"ready to done skips steps", [](LifecycleEdit& e) { e.body = bodyWith(contract(R"("done")")); },
       Status::failed, "state-transition", "", {"unsupported_transition:ready->done"}, false},
      {"ready to blocked", [](LifecycleEdit& e) { e.body = bodyWith(contract(R"("blocked")")); }, Status::passed,
       "block", "", {}, true},
      {"a block without a timestamp keeps its record",
       [](LifecycleEdit& e) {
         // An empty update time fails the audit rule for timestamps, yet the record is still
         // handed back with the failed outcome.
         e.body = bodyWith(contract(R"("blocked")"));
         e.updatedAt = "";
       },
       Status::failed, "block", "", {"missing_timestamp"}, true},
      {"a resume to the recorded state",
       [](LifecycleEdit& e) {
         // The base body is already ready, so this edit goes from blocked to ready, the very state
         // the block record holds.
         e.previousBody = bodyWith(contract(R"("blocked")"));
         e.auditRecord = blockRecord("ready");
       },
       Status::passed, "resume", "", {}, true},
      {"a resume to another state than recorded",
       [](LifecycleEdit& e) {
         // The record says ready but the edit goes to planned. The last code is the one the record
         // rules give for a resume elsewhere; the code before it comes first in the outcome, so
         // both have to be listed.
         e.previousBody = bodyWith(contract(R"("blocked")"));
         e.body = bodyWith(contract(R"("planned")"));
         e.auditRecord = blockRecord("ready");
       },
       Status::failed, "resume", "",
       {"resume_target_must_match_recorded_prior_state", "resume_must_return_to_recorded_prior_state"}, true},
      {"a resume without a block record",
       [](LifecycleEdit& e) { e.previousBody = bodyWith(contract(R"("blocked")")); }, Status::failed, "resume", "",
       {"missing_authoritative_lifecycle_audit_record", "missing_or_invalid_recorded_prior_state",
        "resume_must_return_to_recorded_prior_state"},
       true},
      {"a resume from a blocked contract of another revision",
       [](LifecycleEdit& e) {
         // The issue was blocked under r0, while the block record and the current contract both
         // say r1. As the state does return to ready, the revision is the only complaint: the
         // record has to match the contract that was blocked, and matching the current one is not
         // enough.
         e.previousBody = bodyWith(contract(R"("blocked")", R"("agent::AB12")",
                                            R"({"status":"effective","semantic_revision":"r0"})"));
         e.auditRecord = blockRecord("ready");
       },
       Status::failed, "resume", "", {"lifecycle_audit_contract_revision_mismatch"}, true},
      {"close of an issue in review",
       [](LifecycleEdit& e) {
         // The closed action decides the transaction: the bodies go from ready to review, but no
         // unsupported transition is reported. The empty update time adds no code either, unlike
         // in the block above.
         e.action = "closed";
         e.body = bodyWith(contract(R"("review")"));
         e.updatedAt = "";
       },
       Status::failed, "close", "", {"close_requires_terminal_canonical_state"}, false},
      {"close of a done issue",
       [](LifecycleEdit& e) {
         // A close is judged on the current state alone. The same missing previous body would end
         // an edited event early with no_body_change.
         e.action = "closed";
         e.body = bodyWith(contract(R"("done")"));
         e.previousBody.reset();
       },
       Status::passed, "close", "", {}, false},
  };
  // The base edit is built anew for each row, so no change reaches the next one.
  for (const EditCase& c : cases) {
    LifecycleEdit e = edit(R"("ready")", R"("ready")");
    c.change(e);
    const LifecycleOutcome got = Lifecycle::checkEdit(e);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.transaction, c.transaction) << c.name;
    EXPECT_EQ(got.note, c.note) << c.name;
    EXPECT_EQ(got.violations, c.violations) << c.name;
    EXPECT_EQ(got.record.has_value(), c.record) << c.name;
    // A revision is given exactly when a transaction was named, and it is that of the current
    // body: r1 even in the row whose previous body has r0.
    EXPECT_EQ(got.contractRevision, c.transaction.empty() ? "" : "r1") << c.name;

    // run reports the same judgement: violations as findings whose message is the code.
    const auto results = Lifecycle::run(e);
    // Fatal, because the first result is indexed right below.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, LifecycleOutcome::resultStatus(c.status)) << c.name;
    Codes codes;
    for (const WorkflowCheckFinding& f : results[0].findings) {
      EXPECT_EQ(f.message, f.code);
      EXPECT_FALSE(f.path);
      codes.push_back(f.code);
    }
    EXPECT_EQ(codes, c.status == Status::passed ? Codes{} : c.violations) << c.name;
  }
}

// Looks inside the records that the table only tests for presence.
TEST(LifecycleCheckEdit, RecordsOfBlockAndResume) {
  LifecycleEdit block = edit(R"("ready")", R"("blocked")");
  // The contract is rebuilt with one stale binding. It is of a known category and does not concern
  // the contract text, so the check goes on and the binding shows up only as a freshness flag in
  // the record.
  block.body = bodyWith(contract(R"("blocked")", R"("agent::AB12")",
                                 R"({"status":"effective","semantic_revision":"r1","stale_bindings":)"
                                 R"([{"disposition":"stale","binding":"F3 approval"}]})"));
  const LifecycleOutcome blocked = Lifecycle::checkEdit(block);
  ASSERT_TRUE(blocked.record);
  // The record spells issue 7 as "#7", and its basis joins the event action and the transaction,
  // here edited and block.
  EXPECT_EQ(blocked.record->issueID, "#7");
  EXPECT_EQ(blocked.record->basis, "gitlab:issues:edited:block");
  EXPECT_EQ(blocked.record->blockedPriorState, JV("ready"));
  EXPECT_EQ(blocked.record->newState, JV("blocked"));
  EXPECT_EQ(blocked.record->timestamp, "2024-05-01T10:00:00Z");
  EXPECT_EQ(blocked.record->effectiveContractRevision, "r1");
  EXPECT_FALSE(blocked.record->authorizationFresh);  // the stale authorization binding
  EXPECT_TRUE(blocked.record->evidenceFresh);
  EXPECT_TRUE(blocked.record->contractFresh && blocked.record->ownershipFresh);

  // In the other direction the prior state is blocked itself, and blockedPriorState is the state
  // before the block, as the audit record also has it.
  LifecycleEdit resume = edit(R"("blocked")", R"("ready")");
  resume.auditRecord = blockRecord("ready");
  const LifecycleOutcome resumed = Lifecycle::checkEdit(resume);
  ASSERT_TRUE(resumed.record);
  EXPECT_EQ(resumed.record->priorState, JV("blocked"));
  EXPECT_EQ(resumed.record->blockedPriorState, JV("ready"));
  EXPECT_EQ(resumed.record->basis, "gitlab:issues:edited:resume");
}

// Covers the second result of run, which asks whether contract content changed while the semantic
// revision stayed the same.
TEST(LifecycleRun, RevisionResult) {
  auto revisionOf = [](const LifecycleEdit& e) { return Lifecycle::run(e)[1]; };
  // The state moves from ready to planned under the same r1 and still passes, so a state change
  // does not count as a change of content.
  const LifecycleEdit unchanged = edit(R"("ready")", R"("planned")");
  EXPECT_EQ(revisionOf(unchanged), (WorkflowCheckResult{"issue-revision", CheckStatus::passed, {}}));

  LifecycleEdit changed = unchanged;
  // The owner does count as content: AB12 becomes CD34 while the revision stays r1. The label
  // still names AB12, which concerns only the lifecycle result, not read here.
  changed.body = bodyWith(contract(R"("planned")", R"("agent::CD34")"));
  const std::string bump = "same_revision_content_mutation_requires_semantic_revision_bump";
  EXPECT_EQ(revisionOf(changed),
            (WorkflowCheckResult{"issue-revision", CheckStatus::failed, {{bump, std::nullopt, bump}}}));

  // A new issue: no previous body, so no revision in force.
  LifecycleEdit fresh = unchanged;
  fresh.previousBody.reset();
  EXPECT_EQ(revisionOf(fresh).status, CheckStatus::passed);

  LifecycleEdit bare = unchanged;
  // The previous body still has a valid contract; the current body lacking one is enough to block
  // both results, with the same finding.
  bare.body = "no contract";
  const auto results = Lifecycle::run(bare);
  const WorkflowCheckFinding missing{"missing_issue_contract_marker", std::nullopt, "missing_issue_contract_marker"};
  EXPECT_EQ(results[0], (WorkflowCheckResult{"issue-lifecycle", CheckStatus::blocked, {missing}}));
  EXPECT_EQ(results[1], (WorkflowCheckResult{"issue-revision", CheckStatus::blocked, {missing}}));

  // Through a document: the same edit, read with its actor.
  const auto validated = Lifecycle::validate(R"({"issue_iid":7,"labels":["agent::AB12"],"action":"edited",)"
                                             R"("updated_at":"2024-05-01T10:00:00Z","body":"no contract"})");
  // The document leaves out the previous body and the label "bug", and its actor differs from that
  // of the edit above. The results are equal all the same, as the missing marker is the only thing
  // either of them reports.
  EXPECT_EQ(validated, results);
}

}  // namespace
}  // namespace quv::workflow
