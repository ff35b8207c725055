/*
 * Builds lifecycle records and compares the ordered lists of codes that Lifecycle::check and
 * Lifecycle::checkAudit return for them, where an empty list means the record passes. The record
 * helper fills in valid audit fields, so a test varies only the states, the freshness flags or a
 * single field. One test walks the state pairs of plain transitions, and a table of edge cases
 * covers block, resume, close and the audit rules. The remaining tests deal with the lookup
 * tables, timestamps, odd JSON values and concurrent calls.
 */
#include "engine/workflow/lifecycle/lifecycle_rules.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/workflow/lifecycle/lifecycle_outcome.h"
#include "engine/workflow/lifecycle/lifecycle_states.h"

namespace quv::workflow {
namespace {

using Codes = std::vector<std::string>;

// What a record with no fresh binding is told on its way into review, verification, approval or
// done. Lists are compared element by element, so this order is the one the rules have to report.
const Codes kStale3 = {"stale_contract", "stale_ownership", "stale_evidence"};
// Only a step into in-progress also asks for a fresh change authorization.
const Codes kStale4 = {"stale_contract", "stale_ownership", "stale_evidence", "stale_change_authorization"};

// Joins two expected lists in order. The left one is taken by value, so appending to it leaves
// constants such as kStale3 unchanged. A braced list on the left has to be written as Codes{...}.
Codes operator+(Codes a, const Codes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A record whose audit fields are all given, of the transaction between the two states.
LifecycleRecord record(std::string transaction, JV prior, JV next, bool fresh) {
  // Fields not set here keep their defaults; the cases below rely on the disposition and the
  // recorded prior state being null until a change sets them.
  LifecycleRecord r;
  r.issueID = "#7";
  r.transaction = std::move(transaction);
  r.priorState = std::move(prior);
  r.newState = std::move(next);
  r.actor = "agent::AB12";
  r.timestamp = "2024-05-01T10:00:00Z";
  r.basis = "edit";
  r.effectiveContractRevision = "3";
  // One argument sets all four flags. A case that needs a single stale flag starts from true and
  // clears it.
  r.contractFresh = r.ownershipFresh = r.authorizationFresh = r.evidenceFresh = fresh;
  return r;
}

// Tries every known state as source against every known state and three unknown targets. The
// allowed pairs are written out by hand rather than read from Lifecycle::next, so a mistake in the
// rule table cannot confirm itself.
TEST(Lifecycle, TransitionMatrix) {
  const std::set<std::pair<std::string, std::string>> allowedPairs = {
      {"draft", "triage"},          {"draft", "blocked"},          {"draft", "cancelled"},
      {"triage", "draft"},          {"triage", "ready"},           {"triage", "blocked"},
      {"triage", "cancelled"},      {"ready", "triage"},           {"ready", "planned"},
      {"ready", "blocked"},         {"ready", "cancelled"},        {"planned", "ready"},
      {"planned", "in-progress"},   {"planned", "blocked"},        {"planned", "cancelled"},
      {"in-progress", "planned"},   {"in-progress", "review"},     {"in-progress", "blocked"},
      {"in-progress", "cancelled"}, {"review", "in-progress"},     {"review", "verification"},
      {"review", "blocked"},        {"review", "cancelled"},       {"verification", "review"},
      {"verification", "approval"}, {"verification", "blocked"},   {"verification", "cancelled"},
      {"approval", "review"},       {"approval", "done"},          {"approval", "blocked"},
      {"approval", "cancelled"},
  };
  // A set drops duplicates silently, so the count catches a pair typed twice or lost: three for
  // draft and four for each of the seven other working states make 31.
  ASSERT_EQ(allowedPairs.size(), 31U);
  std::vector<std::pair<JV, std::string>> targets;  // the target and how a code names it
  for (const std::string_view state : Lifecycle::workflowStates) targets.emplace_back(JV(state), std::string(state));
  // These three are unknown for different reasons: a number, a state name in the wrong case, and
  // null, which a code spells None.
  targets.emplace_back(JV::number("3"), "3");
  targets.emplace_back(JV("Draft"), "Draft");
  targets.emplace_back(JV(), "None");
  // The freshness codes a target calls for when nothing is fresh. It depends on the target alone,
  // not on the source.
  const auto freshnessOf = [](const std::string& target) -> Codes {
    if (target == "in-progress") return kStale4;
    if (target == "review" || target == "verification" || target == "approval" || target == "done") return kStale3;
    return {};
  };
  for (const std::string_view priorView : Lifecycle::workflowStates) {
    const std::string prior(priorView);
    for (const auto& [target, name] : targets) {
      Codes expected;
      // The branches follow the precedence of the rules, and the first three end the check with a
      // single code. From done to the number 3 the answer is unknown_state:3, not
      // reopen_required:done.
      if (!Lifecycle::isKnownState(target)) {
        expected = {"unknown_state:" + name};
      } else if (prior == "done" || prior == "cancelled") {
        expected = {"reopen_required:" + prior};
      } else if (prior == "blocked") {
        // Plain transitions never lead out of blocked, whatever the target; only the resume
        // transaction does.
        expected = {"resume_transaction_required"};
      } else {
        // Here codes add up: ready to review with stale bindings gives
        // unsupported_transition:ready->review followed by the three codes of kStale3. Staying in
        // the same state is not in the list of pairs, so draft to draft is unsupported too.
        if (!allowedPairs.contains({prior, name})) expected.push_back("unsupported_transition:" + prior + "->" + name);
        expected = expected + freshnessOf(name);
      }
      // All flags are false in this run, so a missing freshness rule shows up even for a pair that
      // is not allowed.
      EXPECT_EQ(Lifecycle::check(record("state-transition", JV(prior), target, false)), expected)
          << prior << " -> " << name;
      // The steps that pass with fresh bindings are exactly the allowed ones.
      const bool passes = Lifecycle::check(record("state-transition", JV(prior), target, true)).empty();
      // With every flag true nothing but the pair itself can refuse the step. Into done this also
      // relies on the null disposition that record leaves in place.
      EXPECT_EQ(passes, allowedPairs.contains({prior, name})) << prior << " -> " << name;
    }
  }
}

// The order of successors and of transactions is checked as well as the content, since both are
// compared as lists.
TEST(Lifecycle, Tables) {
  EXPECT_EQ(Lifecycle::next("approval"), (std::vector<std::string>{"review", "done", "blocked", "cancelled"}));
  // Blocked is a known state without successors, and an unknown name gives the same empty answer,
  // so an empty list alone does not tell the two apart.
  EXPECT_TRUE(Lifecycle::next("blocked").empty());
  EXPECT_TRUE(Lifecycle::next("unknown").empty());
  EXPECT_EQ(Lifecycle::issueID(42), "#42");
  EXPECT_EQ(Lifecycle::allowed().size(), 11U);
  EXPECT_EQ(Lifecycle::transactions().size(), 11U);
  std::vector<std::string> carried;
  for (const auto& [name, out] : Lifecycle::transactions()) {
    // The flag marks the transactions that are judged by rules. Others, such as split and reopen,
    // are known names but end in transaction_not_ported.
    if (out) carried.push_back(name);
  }
  EXPECT_EQ(carried, (std::vector<std::string>{"state-transition", "block", "resume", "close",
                                               "completion-reconciliation", "origin-reconciliation"}));
  // An active state is a known one that is neither blocked nor finished. The match is exact and by
  // type, so "Review", null, true and a number are all refused without an error.
  EXPECT_TRUE(Lifecycle::isActiveState(JV("review")));
  for (const JV& no : {JV("blocked"), JV("done"), JV("cancelled"), JV("Review"), JV(), JV(true), JV::number("1")}) {
    EXPECT_FALSE(Lifecycle::isActiveState(no));
  }
}

TEST(Lifecycle, OutcomeStatus) {
  using Status = LifecycleOutcome::Status;
  // Each status has to survive being written and read back.
  for (const Status s : {Status::passed, Status::failed, Status::blocked}) {
    EXPECT_EQ(LifecycleOutcome::parse(LifecycleOutcome::raw(s)), s);
  }
  // Parsing neither folds case nor trims nor accepts a prefix; whatever is not an exact status
  // word gives no value.
  for (const std::string_view bad : {"", "Passed", "passed ", "pass", "not run"}) {
    EXPECT_EQ(LifecycleOutcome::parse(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(LifecycleOutcome::raw(Status::blocked), "blocked");
}

// A table for what the matrix leaves out: the audit fields, dispositions, the other transactions,
// and the difference between check and checkAudit.
TEST(Lifecycle, EdgeCases) {
  using Change = std::function<void(LifecycleRecord&)>;
  // The record is the starting point, and the change is applied to a copy of it just before the
  // call.
  struct Case {
    std::string name;
    LifecycleRecord record;
    Change change;
    // checkAudit returns the codes of check and then those about the timestamp; for a block it
    // also judges the recorded prior state.
    bool audit;  // checkAudit rather than check
    Codes expected;
  };
  const Change none = [](LifecycleRecord&) {};
  // Empties the four text fields that check itself requires. The timestamp stays, as only an audit
  // looks at it.
  const Change noAuditFields = [](LifecycleRecord& r) {
    r.issueID.clear();
    r.actor.clear();
    r.basis.clear();
    r.effectiveContractRevision.clear();
  };
  // These four come before any code about the transaction or its states, so rows using
  // noAuditFields start with them and add what follows.
  const Codes auditCodes = {"missing_issue_id", "missing_actor", "missing_basis",
                            "missing_effective_contract_reference"};
  // Clears one flag out of four, to show that planned to in-progress needs the authorization while
  // in-progress to review does not.
  const auto authorizationStale = [](LifecycleRecord& r) { r.authorizationFresh = false; };
  // Takes a JSON value and not a string, since false and true have to be refused as dispositions
  // rather than be read as absent.
  const auto disposition = [](JV d) { return [d](LifecycleRecord& r) { r.newDisposition = d; }; };
  // Sets the state a block claims to have left, which is also the state a resume has to return to.
  const auto recorded = [](JV s) { return [s](LifecycleRecord& r) { r.blockedPriorState = s; }; };
  // Some rows differ by one detail on purpose. A resume to planned with nothing recorded also gets
  // resume_must_return_to_recorded_prior_state; with a null target that code is gone, as null
  // equals the missing record. split from draft is not ported, but split from null stops earlier
  // at unknown_state:None. A cancelled close as "completed" is a known word in the wrong place and
  // gives one code, while "wontfix" is unknown as well and gives two. Codes print values in their
  // own notation: 1e2 becomes 100.0 and true becomes True.
  const std::vector<Case> cases = {
      {"ready to review with stale flags", record("state-transition", "ready", "review", false), none, false,
       Codes{"unsupported_transition:ready->review"} + kStale3},
      {"ready to planned needs no freshness", record("state-transition", "ready", "planned", false), none, false, {}},
      {"in-progress to review without authorization", record("state-transition", "in-progress", "review", true),
       authorizationStale, false, {}},
      {"planned to in-progress without authorization", record("state-transition", "planned", "in-progress", true),
       authorizationStale, false, {"stale_change_authorization"}},
      {"done to review", record("state-transition", "done", "review", false), none, false, {"reopen_required:done"}},
      {"blocked to ready", record("state-transition", "blocked", "ready", false), none, false,
       {"resume_transaction_required"}},
      {"into done, null disposition", record("state-transition", "approval", "done", true), none, false, {}},
      {"into done, completed", record("state-transition", "approval", "done", true), disposition("completed"), false,
       {}},
      {"into done, duplicate", record("state-transition", "approval", "done", true), disposition("duplicate"), false,
       {"done_with_noncompleted_disposition"}},
      {"into done, false", record("state-transition", "approval", "done", true), disposition(false), false,
       {"done_with_noncompleted_disposition"}},
      {"disposition read only into done", record("state-transition", "approval", "review", true),
       disposition("duplicate"), false, {}},
      // The audit fields come first and in their order, whatever follows.
      {"empty audit fields, null states", record("state-transition", JV(), JV(), true), noAuditFields, false,
       auditCodes + Codes{"unknown_state:None"}},
      {"audit fields are not trimmed", record("state-transition", "ready", "planned", true),
       [](LifecycleRecord& r) { r.actor = " "; }, false, {}},
      {"unknown transaction before unknown state", record("merge", JV(), JV(), true), noAuditFields, false,
       auditCodes + Codes{"unknown_transaction:merge"}},
      {"empty transaction", record("", "ready", "planned", true), none, false, {"unknown_transaction:"}},
      {"split from draft", record("split", "draft", JV(), true), noAuditFields, false,
       auditCodes + Codes{"transaction_not_ported:split"}},
      {"split from null", record("split", JV(), JV(), true), noAuditFields, false,
       auditCodes + Codes{"unknown_state:None"}},
      {"reopen from done", record("reopen", "done", "review", true), none, false, {"transaction_not_ported:reopen"}},
      {"unknown prior state as a list", record("state-transition", JArray{JV("ready")}, "planned", true), none,
       false, {"unknown_state:['ready']"}},
      {"unknown prior state as a number", record("block", JV::number("1e2"), "blocked", true), none, false,
       {"unknown_state:100.0"}},
      // Block.
      {"block from blocked", record("block", "blocked", "blocked", false), none, false,
       {"invalid_block_source:blocked"}},
      {"block from done", record("block", "done", "blocked", false), none, false, {"invalid_block_source:done"}},
      {"block from review to review", record("block", "review", "review", false), none, false,
       {"block_requires_new_state_blocked"}},
      {"block has no freshness rule", record("block", "review", "blocked", false), none, false, {}},
      {"audit of a block recording its source", record("block", "review", "blocked", true), recorded("review"), true,
       {}},
      {"audit of a block recording planned", record("block", "review", "blocked", true), recorded("planned"), true,
       {"block_recorded_prior_state_mismatch"}},
      {"audit of a block recording null", record("block", "review", "blocked", true), none, true,
       {"missing_or_invalid_recorded_prior_state"}},
      {"audit of a block recording blocked", record("block", "review", "blocked", true), recorded("blocked"), true,
       {"missing_or_invalid_recorded_prior_state"}},
      {"audit of an invalid block", record("block", "done", "blocked", true), recorded("done"), true,
       {"invalid_block_source:done", "missing_or_invalid_recorded_prior_state"}},
      // Resume.
      {"resume from review, nothing recorded", record("resume", "review", "planned", true), none, false,
       {"resume_requires_blocked_prior_state", "missing_or_invalid_recorded_prior_state",
        "resume_must_return_to_recorded_prior_state"}},
      {"resume from review to null, nothing recorded", record("resume", "review", JV(), true), none, false,
       {"resume_requires_blocked_prior_state", "missing_or_invalid_recorded_prior_state"}},
      {"resume to the recorded state", record("resume", "blocked", "planned", true), recorded("planned"), false, {}},
      {"resume elsewhere", record("resume", "blocked", "review", true), recorded("planned"), false,
       {"resume_must_return_to_recorded_prior_state"}},
      {"resume to in-progress, stale", record("resume", "blocked", "in-progress", false), recorded("in-progress"),
       false, kStale4},
      {"resume to review, stale", record("resume", "blocked", "review", false), recorded("review"), false, kStale3},
      {"resume to a recorded done", record("resume", "blocked", "done", true), recorded("done"), false,
       {"missing_or_invalid_recorded_prior_state"}},
      // Close.
      {"close from review", record("close", "review", JV(), false), none, false,
       Codes{"close_requires_terminal_canonical_state"} + kStale3},
      {"close from review, fresh", record("close", "review", JV(), true), none, false,
       {"close_requires_terminal_canonical_state"}},
      {"close cancelled as superseded", record("close", "cancelled", JV(), false), disposition("superseded"), false,
       kStale3},
      {"close cancelled as completed", record("close", "cancelled", JV(), true), disposition("completed"), false,
       {"invalid_cancelled_close_disposition"}},
      {"close cancelled as wontfix", record("close", "cancelled", JV(), true), disposition("wontfix"), false,
       {"invalid_cancelled_close_disposition", "unknown_disposition:wontfix"}},
      {"close done, null", record("close", "done", JV(), true), none, false, {}},
      {"close done as completed", record("close", "done", JV(), true), disposition("completed"), false, {}},
      {"close done as wontfix", record("close", "done", JV(), true), disposition("wontfix"), false,
       {"done_close_disposition_mismatch", "unknown_disposition:wontfix"}},
      {"close done as cancelled", record("close", "done", JV(), true), disposition("cancelled"), false,
       {"done_close_disposition_mismatch"}},
      {"close done as true", record("close", "done", JV(), true), disposition(true), false,
       {"done_close_disposition_mismatch", "unknown_disposition:True"}},
      {"close from review as duplicate", record("close", "review", JV(), true), disposition("duplicate"), false,
       {"close_requires_terminal_canonical_state"}},
      // The timestamp rule of audits.
      {"audit without a timestamp", record("close", "done", JV(), true),
       [](LifecycleRecord& r) { r.timestamp.clear(); }, true, {"missing_timestamp"}},
      {"audit with a bad timestamp", record("close", "done", JV(), true),
       [](LifecycleRecord& r) { r.timestamp = "yesterday"; }, true, {"invalid_timestamp"}},
      {"check ignores the timestamp", record("close", "done", JV(), true),
       [](LifecycleRecord& r) { r.timestamp.clear(); }, false, {}},
      {"audit after an early end", record("split", "draft", JV(), true), [](LifecycleRecord& r) { r.timestamp.clear(); },
       true, {"transaction_not_ported:split", "missing_timestamp"}},
  };
  for (const Case& c : cases) {
    // The table is const, so the change works on a copy.
    LifecycleRecord r = c.record;
    c.change(r);
    EXPECT_EQ(c.audit ? Lifecycle::checkAudit(r) : Lifecycle::check(r), c.expected) << c.name;
  }
}

// The caller passes the prefix of the codes, so one rule serves several transactions. A default
// record inherits nothing and passes.
TEST(Lifecycle, Noninheritance) {
  LifecycleRecord r;
  EXPECT_TRUE(Lifecycle::noninheritance(r, "x").empty());
  r.ownershipInherited = r.authorizationInherited = r.changeTargetsInherited = true;
  EXPECT_EQ(Lifecycle::noninheritance(r, "x"),
            (Codes{"x_must_not_inherit_ownership", "x_must_not_inherit_change_authorization",
                   "x_must_not_inherit_change_targets"}));
  // Each flag adds its own code, so clearing the first leaves the other two in their order.
  r.ownershipInherited = false;
  EXPECT_EQ(Lifecycle::noninheritance(r, "p"),
            (Codes{"p_must_not_inherit_change_authorization", "p_must_not_inherit_change_targets"}));
}

// Decides by example which ISO 8601 forms a timestamp may take. The whole text has to match:
// leading spaces and a final newline are refused.
TEST(Lifecycle, IsoTimestamp) {
  // A date alone is enough, and a time may follow after T or a space but not a small t. A zone
  // needs a time before it, so 2024-01-01Z fails, and a numeric offset needs its minutes, so +09
  // fails while +0930 passes. Six digits of fraction pass and seven do not. Leap years follow the
  // Gregorian rule: 2000 divides by 400 and has a 29 February, 1900 does not, and year 0 counts as
  // a leap year. Only ASCII digits are accepted.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"2024-02-29T23:59:59Z", true},
      {"2023-02-29", false},
      {"2024-01-01T24:00:00", false},
      {"2024-01-01T10:00:60", false},
      {"2024-01-01 10:00+09:00", true},
      {"2024-01-01T10+0930", true},
      {"2024-01-01Z", false},
      {"2024-01-01t10:00", false},
      {"2024-01-01T10:00:00.1234567", false},
      {"2024-01-01T10:00:00+24:00", false},
      {"2024-01-01T10:00+09", false},
      {"0000-02-29", true},
      {"2024-02-30", false},
      {"1900-02-29", false},
      {"2000-02-29", true},
      {"2024-01-01T10:00:00,5+01:00", true},
      {"2024-01-01T10:00:00.999999Z", true},
      {"2024-01-01", true},
      {"2024-00-10", false},
      {"2024-13-10", false},
      {"2024-04-31", false},
      {"2024-04-00", false},
      {"2024-12-31T23:59:59-23:59:99", true},  // offset seconds are not judged
      {"2024-01-01T10:00+09:60", false},
      {"2024-01-01T10:00ZZ", false},
      {"2024-01-01T10:00:00+00:00Z", false},
      {"2024-1-01", false},
      {"", false},
      {" 2024-01-01", false},
      {"2024-01-01\n", false},
      {"２０２４-01-01", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(Lifecycle::isoTimestamp(text), ok) << text;
}

// Whatever JSON a record holds in its value fields, checkAudit has to answer with codes rather
// than throw.
TEST(Lifecycle, MalformedRecordsGiveCodes) {
  // Null, false, a number too large for a double, negative zero, a string with a zero byte, a
  // nested list, an object and an empty string. The length 7 is needed because the string would
  // otherwise end at the zero byte, as "re".
  const std::vector<JV> odd = {JV(), JV(false), JV::number("1e999"), JV::number("-0"), JV(std::string("re\0view", 7)),
                               JV(JArray{JV(JArray{})}), JV(JObject()), JV("")};
  // Goes through all known transactions, so those that are not ported are tried with each value as
  // well.
  for (const auto& [name, carried] : Lifecycle::transactions()) {
    for (const JV& v : odd) {
      // The same value is both source and target, which rules out passing through equality alone.
      // The flags are false to let freshness rules add their codes where they are reached.
      LifecycleRecord r = record(name, v, v, false);
      // Fills the remaining JSON fields too, so whichever one a transaction reads, it meets the
      // odd value.
      r.newDisposition = r.blockedPriorState = r.humanCompletionDisposition = r.humanRecoveryDisposition =
          r.earliestObservedState = v;
      // Declared outside the macro because it is read after the call. If the call throws, the list
      // stays empty and the next check fails too.
      Codes found;
      EXPECT_NO_THROW(found = Lifecycle::checkAudit(r)) << name;
      EXPECT_FALSE(found.empty()) << name;  // no such value is a known prior state
    }
  }
  // A long timestamp is refused without trouble.
  EXPECT_FALSE(Lifecycle::isoTimestamp("2024-01-01T10:00:00." + std::string(1 << 20, '1')));
}

// Sixteen threads call the rules at once. Tables that are built on first use already exist if an
// earlier test has run in the same process, so the test covers that moment only when it runs on
// its own.
TEST(Lifecycle, FirstUseFromManyThreads) {
  std::vector<Codes> seen(16);
  std::vector<char> times(16);  // not vector<bool>: each thread writes its own byte
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // The index is copied because the loop variable moves on while the thread runs. The vectors
    // are shared by reference: they have their full size beforehand and each thread writes only
    // its own element, so no lock is needed.
    threads.emplace_back([&, i] {
      LifecycleRecord r = record("close", "cancelled", JV(), false);
      r.newDisposition = "wontfix";
      // A cancelled close with an unknown disposition and stale flags passes through several rules
      // and gives five codes. The timestamp from record is valid, so the audit adds none.
      seen[i] = Lifecycle::checkAudit(r);
      // Reaches other parts of the rules in the same thread: the timestamp check, the successors
      // and the human dispositions. The result is true only if all three answer correctly.
      times[i] = Lifecycle::isoTimestamp("2000-02-29T00:00Z") && !Lifecycle::next("approval").empty() &&
                 Lifecycle::humanDispositions().contains("pending");
    });
  }
  // Every thread has to be joined before the vectors are read; this also makes their writes
  // visible here.
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i], (Codes{"invalid_cancelled_close_disposition", "unknown_disposition:wontfix"} + kStale3));
    EXPECT_TRUE(times[i]);
  }
}

}  // namespace
}  // namespace quv::workflow
