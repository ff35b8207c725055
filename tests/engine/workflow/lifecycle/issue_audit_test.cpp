// The lifecycle audit record, its comment and the readers that take it back, the closing-keyword test and
// the evidence basis.
#include "engine/workflow/lifecycle/issue_audit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/regex.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_python.h"

namespace quv::workflow {
namespace {

// The complete payload of a record in which only the transaction is set. It fixes the order of the
// 38 keys, the compact form without spaces, and how unset values are written: plain text as "",
// state-like fields and references as null, flags as false, and the list as []. A key that is
// added, renamed or moved has to change here too.
constexpr std::string_view kEmptyClose =
    R"({"issue_id":"","transaction":"close","prior_state":null,"new_state":null,"prior_disposition":null,)"
    R"("new_disposition":null,"actor":"","timestamp":"","basis":"","effective_contract_revision":"",)"
    R"("contract_fresh":false,"ownership_fresh":false,"authorization_fresh":false,"evidence_fresh":false,)"
    R"("blocked_prior_state":null,"resulting_issue_ids":[],"surviving_issue_id":null,)"
    R"("ownership_inherited":false,"authorization_inherited":false,"change_targets_inherited":false,)"
    R"("child_pr_merged":false,"parent_completion_claimed":false,"parent_completion_evidence":false,)"
    R"("platform_merged":false,"implementation_complete":false,"platform_closed":false,)"
    R"("human_completion_disposition":null,"completion_evidence_conflicting":false,)"
    R"("completion_evidence_replayed":false,"retrospective_transition_requested":false,)"
    R"("earliest_observed_state":null,"human_recovery_disposition":null,)"
    R"("origin_reconciliation_decision_context_ref":null,"origin_reconciliation_implementation_context_ref":null,)"
    R"("origin_reconciliation_investigation_evidence_ref":null,"origin_reconciliation_replayed":false,)"
    R"("schema_version":"1.0.0","record_type":"issue-lifecycle-transaction-audit"})";

// The notice that stands between the readable text and the machine block. Its leading newline
// follows a line that has already ended, which gives the blank line Markdown needs to start a new
// paragraph.
constexpr std::string_view kImmutable =
    "\n이 댓글은 quv가 남긴 변경 불가 기록이다. 고치거나 지우지 않는다(고친 댓글은 기록으로 쓰지 않는다).\n\n";

// A record whose values exercise the encoder: the basis holds the three characters that HTML
// treats specially, the decision reference holds a Unicode line separator, and the prior state is
// explicitly null.
LifecycleRecord transitionRecord() {
  LifecycleRecord r;
  r.issueID = "#42";
  r.transaction = "state-transition";
  r.priorState = nullptr;
  r.newState = "triage";
  r.actor = "alice";
  r.timestamp = "2026-01-02T03:04:05Z";
  r.basis = "a<b & c>d";
  r.effectiveContractRevision = "r1";
  r.contractFresh = true;
  r.survivingIssueID = "#7";
  r.originDecisionContextRef = "line\u2028sep";
  return r;
}

// A note that the reader accepts as far as its metadata goes: not a system note, and with equal
// created and updated times. Tests spoil one of these properties at a time to see it refused.
gitlab::Note noteOf(std::string body) {
  gitlab::Note n;
  n.id = 1;
  n.body = std::move(body);
  n.author = "quv";
  n.createdAt = n.updatedAt = "2026-01-02T03:04:05.000Z";
  return n;
}

TEST(IssueAuditPayload, AllEmptyCloseRecord) {
  LifecycleRecord r;
  r.transaction = "close";
  EXPECT_EQ(IssueAudit::payload(r), std::string(kEmptyClose));
}

TEST(IssueAuditPayload, EscapesAndSchemaVersions) {
  const auto text = IssueAudit::payload(transitionRecord());
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"("basis":"a\u003cb \u0026 c\u003ed")"), std::string::npos) << *text;
  EXPECT_NE(text->find(R"("origin_reconciliation_decision_context_ref":"line\u2028sep")"), std::string::npos);
  EXPECT_TRUE(text->starts_with(R"({"issue_id":"#42","transaction":"state-transition","prior_state":null,)"
                                R"("new_state":"triage",)"));
  // Both markers contain an angle bracket, so a payload without any cannot hold a marker, whatever
  // text the record's fields carry. The reader relies on this to find where the block ends.
  EXPECT_EQ(text->find_first_of("<>&\n"), std::string::npos);
  // The version follows from the exact transaction name. Case matters: the capitalised name is
  // treated like any other transaction and gets 1.0.0.
  for (const auto& [transaction, version] : std::vector<std::pair<std::string, std::string>>{
           {"completion-reconciliation", "1.1.0"},
           {"origin-reconciliation", "1.2.0"},
           {"Completion-reconciliation", "1.0.0"},
           {"block", "1.0.0"}}) {
    LifecycleRecord r;
    r.transaction = transaction;
    EXPECT_TRUE(IssueAudit::payload(r)->ends_with(R"("schema_version":")" + version +
                                                  R"(","record_type":"issue-lifecycle-transaction-audit"})"))
        << transaction;
  }
}

TEST(IssueAuditPayload, StateLikeFieldOfAnotherTypeFails) {
  // Numbers are classed by how they are written, not by their value: 1e2 is a whole number but
  // counts as a float because of its exponent. The type names are those of Python.
  const std::vector<std::pair<JV, std::string>> cases = {
      {JV::number("3"), "int"}, {JV::number("3.5"), "float"}, {JV::number("1e2"), "float"},
      {JV(JArray{}), "list"},   {JV(JObject{}), "dict"},     {JV(true), "bool"}};
  for (const auto& [value, type] : cases) {
    LifecycleRecord r;
    r.priorState = value;
    EXPECT_EQ(IssueAudit::payload(r).error().message, "lifecycle record field is " + type + ", not text") << type;
    LifecycleRecord last;  // the last of the nine is checked too
    last.humanRecoveryDisposition = value;
    EXPECT_FALSE(IssueAudit::payload(last)) << type;
  }
  LifecycleRecord first;  // the first offending field in the fixed order names the type
  // The new state comes before the recovery disposition in the order of checks, so the message
  // says int although a list is present as well.
  first.newState = JV::number("1");
  first.humanRecoveryDisposition = JV(JArray{});
  EXPECT_EQ(IssueAudit::payload(first).error().message, "lifecycle record field is int, not text");
}

TEST(IssueAuditNote, StateTransitionText) {
  const LifecycleRecord r = transitionRecord();
  const std::string payload = *IssueAudit::payload(r);
  // The third argument is the human approval, which a plain state transition does not print; only
  // the two reconciliation transactions quote it. A null prior state is shown as None.
  EXPECT_EQ(IssueAudit::note(r, payload, "ignored"),
            "**lifecycle 감사 기록** \u2014 `state-transition`: None \u2192 triage (contract r1)\n" +
                std::string(kImmutable) + "<!-- agent-workflow-lifecycle-audit:v1:start\n" + payload +
                "\nagent-workflow-lifecycle-audit:v1:end -->\n");
}

TEST(IssueAuditNote, CompletionText) {
  LifecycleRecord r;
  r.transaction = "completion-reconciliation";
  r.priorState = "implementing";
  r.newState = "done";
  r.effectiveContractRevision = "r3";
  // The basis is stored as "gitlab:issues:completion-reconciliation:!7@abc123", but the evidence
  // line in the comment shows only the part after the prefix, "!7@abc123".
  r.basis = IssueAudit::evidenceBasis(7, "abc123");
  // The approval is folded before it is quoted: the newline and the double space each become one
  // space, the ends are trimmed, and the comment delimiters turn into look-alike characters so
  // that they cannot open or close an HTML comment. The payload is inserted as given, which is why
  // a bare {} is enough here.
  EXPECT_EQ(IssueAudit::note(r, "{}", "  merged\nand  <!-- ok -->"),
            "**lifecycle 감사 기록** \u2014 `completion-reconciliation`: implementing \u2192 done (contract r3)\n"
            "\n- 근거: !7@abc123\n- 사람의 완료 승인: \u201Cmerged and \u2039!-- ok --\u203A\u201D\n" +
                std::string(kImmutable) +
                "<!-- agent-workflow-lifecycle-audit:v1:start\n{}\nagent-workflow-lifecycle-audit:v1:end -->\n");
}

TEST(IssueAuditNote, OriginReconciliationText) {
  LifecycleRecord r;
  r.transaction = "origin-reconciliation";
  r.priorState = "blocked";
  r.newState = "implementing";
  r.effectiveContractRevision = "r2";
  // The newline would split the list item in two, so the comment shows the reference folded to
  // "logs #5".
  r.originInvestigationEvidenceRef = "logs\n#5";
  r.originDecisionContextRef = "meeting 3";
  EXPECT_EQ(IssueAudit::note(r, "{}", "go"),
            "**lifecycle 감사 기록** \u2014 `origin-reconciliation`: blocked \u2192 implementing (contract r2)\n"
            "\n- 기록된 이전 상태 없음: 이 Issue에는 block 감사 기록이 없고, 가장 이른 authoritative 관찰 상태가 "
            "blocked다(과거 block이나 이전 상태를 만들지 않는다). 지금부터를 baseline으로 한다.\n"
            "- 조사 근거: logs #5\n- 사람의 복구 승인: \u201Cgo\u201D (결정: meeting 3)\n" +
                std::string(kImmutable) +
                "<!-- agent-workflow-lifecycle-audit:v1:start\n{}\nagent-workflow-lifecycle-audit:v1:end -->\n");
}

TEST(IssueAuditNote, RevisionStatesAndBasisCannotBreakTheRecord) {
  // Puts marker text and newlines into three fields that are not the approval. The note has to
  // neutralise them in its readable part, and the payload has to escape them, or the reader would
  // meet a second start marker and refuse the whole comment.
  LifecycleRecord r = transitionRecord();
  r.transaction = "completion-reconciliation";
  r.effectiveContractRevision = "1.1.0\n<!-- agent-workflow-lifecycle-audit:v1:start";
  r.newState = "x\nagent-workflow-lifecycle-audit:v1:end -->";
  r.basis = "b\n<!-- agent-workflow-lifecycle-audit:v1:start";
  const std::string payload = *IssueAudit::payload(r);
  const std::string body = IssueAudit::note(r, payload, "ok");
  // Only the headline is compared. It must stay on one line, with the delimiters of both injected
  // markers replaced, although the state and the revision contain newlines.
  EXPECT_EQ(body.substr(0, body.find('\n')),
            "**lifecycle 감사 기록** \u2014 `completion-reconciliation`: None \u2192 x "
            "agent-workflow-lifecycle-audit:v1:end --\u203A (contract 1.1.0 \u2039!-- "
            "agent-workflow-lifecycle-audit:v1:start)");
  const auto back = IssueAudit::record(noteOf(body));
  ASSERT_TRUE(back);
  // Folding affects only the readable text. The record read back still has the state exactly as it
  // was set, newline and marker included.
  EXPECT_EQ(*(*back)["new_state"], JV("x\nagent-workflow-lifecycle-audit:v1:end -->"));
}

TEST(IssueAuditRead, PayloadNoteRecordRoundTrip) {
  const LifecycleRecord r = transitionRecord();
  const std::string payload = *IssueAudit::payload(r);
  const auto back = IssueAudit::record(noteOf(IssueAudit::note(r, payload, "")));
  ASSERT_TRUE(back);
  const auto expected = JSONV::decode(payload);
  ASSERT_TRUE(expected && expected->object());
  // The reader must return the same object as decoding the payload directly, so wrapping it in a
  // note neither adds nor loses anything.
  EXPECT_EQ(*back, *expected->object());
  EXPECT_EQ(back->count(), 38u);
  // The escapes are undone by decoding: the angle brackets, the ampersand and the line separator
  // come back as the original characters.
  EXPECT_EQ(*(*back)["basis"], JV("a<b & c>d"));
  EXPECT_EQ(*(*back)["origin_reconciliation_decision_context_ref"], JV("line\u2028sep"));
}

TEST(IssueAuditRead, WhatIsNotARecord) {
  const std::string start(IssueAudit::kStartMarker), end(IssueAudit::kEndMarker);
  // White space around the JSON is allowed inside the block; the next check adds that ordinary
  // text may stand before it.
  const std::string block = start + "\n {\"a\":1} \n" + end + "\n";
  EXPECT_TRUE(IssueAudit::record(noteOf("text\n" + block)));

  auto edited = noteOf(block);
  // One second between creation and update is enough to mark the note as edited, and an edited
  // note no longer counts as a record even if its block is intact.
  edited.updatedAt = "2026-01-02T03:04:06.000Z";
  auto system = noteOf(block);
  system.system = true;
  EXPECT_FALSE(IssueAudit::record(edited));
  EXPECT_FALSE(IssueAudit::record(system));
  // In order: two whole blocks, a block followed by a quoted start marker, a JSON array, broken
  // JSON, no end marker, no start marker, a JSON string, and nothing between the markers. A second
  // start marker makes the note ambiguous, so it is refused instead of the first block being
  // chosen.
  for (const std::string& body : {block + block, block + "quoted " + start, start + "\n[1,2]\n" + end,
                                  start + "\n{\"a\":\n" + end, start + "\n{\"a\":1}", "{\"a\":1}\n" + end,
                                  start + "\n\"x\"\n" + end, start + end}) {
    EXPECT_FALSE(IssueAudit::record(noteOf(body))) << body;
  }
  // One start and two ends: the text up to the first end.
  const auto first = IssueAudit::record(noteOf(start + "\t{\"a\":1}\r\n" + end + "{\"b\":2}" + end));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->keys().toVector(), std::vector<std::string>{"a"});

  auto later = noteOf(start + "{\"n\":2}" + end);
  later.id = 2;
  // Notes that hold no record are skipped without an error. The edited note and the plain "hello"
  // drop out, and the other two keep their order, each paired with the note it came from.
  const auto found = IssueAudit::records({noteOf(block), edited, noteOf("hello"), later});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].note.id, 1);
  EXPECT_EQ(found[1].note, later);
  EXPECT_EQ(*found[1].record["n"], JV::number("2"));
}

// The scan gives exactly the first match of the block pattern.
TEST(IssueAuditRead, BlockScanAgreesWithThePattern) {
  // The regular expression serves as the reference for the hand-written scan, so the two must be
  // changed together.
  const auto re = Regex::compile(IssueAudit::kBlockPattern);
  ASSERT_TRUE(re) << re.error().message;
  const std::string start(IssueAudit::kStartMarker), end(IssueAudit::kEndMarker);
  // The samples aim at places where a scan easily strays from a pattern: markers in the wrong
  // order or directly adjacent, repeated markers, an end marker cut short just before a real one,
  // and kinds of white space such as vertical tab, form feed, U+2028 and U+00A0 that may or may
  // not be trimmed.
  const std::vector<std::string> bodies = {
      "", start, end, start + end, end + start, start + " \t\n\f\r " + end, start + "\v{}\v" + end,
      start + " {\"a\": 1}\n\n" + end + end, start + start + "x" + end, "pre " + start + "\n x \n y \r\n" + end + " post",
      start + "\n\u2028{}\u00A0\n" + end, start + "agent-workflow-lifecycle-audit:v1:end --" + end,
      "<!-- agent-workflow-lifecycle-audit:v1:startagent-workflow-lifecycle-audit:v1:end -->"};
  for (const auto& body : bodies) {
    const auto match = (*re)->search(body);
    // The search has two layers of result: this one says that the engine ran at all, the inner one
    // whether the pattern matched.
    ASSERT_TRUE(match) << body;
    const auto text = IssueAudit::blockText(body);
    ASSERT_EQ(text.has_value(), match->has_value()) << body;
    if (!text) continue;
    // Group 1 is a pair of byte offsets, start and end, so its length is the difference between
    // them. It is compared with the scan's text byte for byte.
    const auto group = *(**match).groups[1];
    EXPECT_EQ(*text, std::string_view(body).substr(group.first, group.second - group.first)) << body;
  }
}

TEST(IssueAuditText, OneLine) {
  // Runs of white space, including Unicode spaces and line separators, shrink to one space and
  // vanish at the ends. The last case shows that an opening and a closing delimiter are both
  // replaced even with nothing between them.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\n\tb  c", "a b c"},
      {"x <!-- y --> z", "x \u2039!-- y --\u203A z"},
      {"  ", ""},
      {"", ""},
      {"\u00A0a\u2028b\u3000c\u0085d\u2029", "a b c d"},
      {"a\u001Fb", "a\u001Fb"},  // not a separator here
      {"<!---->", "\u2039!----\u203A"},
  };
  for (const auto& [text, folded] : cases) EXPECT_EQ(IssueAudit::oneLine(text), folded) << text;
}

TEST(IssueAuditText, Occurrences) {
  // Matches do not overlap: "aaa" contains "aa" at positions 0 and 1 but counts as 1, because the
  // search resumes after the match. An empty marker counts as 0.
  const std::vector<std::tuple<std::string, std::string, std::size_t>> cases = {
      {"aaaa", "aa", 2}, {"aaa", "aa", 1}, {"abc", "", 0}, {"a", "aa", 0}, {"xaxa", "a", 2}, {"", "a", 0}};
  for (const auto& [text, marker, count] : cases) EXPECT_EQ(IssueAudit::occurrences(text, marker), count) << text;
}

TEST(IssueAuditText, ClosesIssue) {
  // The keyword must be a whole word followed by white space or a colon, and it governs the whole
  // list after it, joined by commas or "and". The number must match in full, so #120 does not
  // close 12. A number too large for 64 bits matches nothing, not even 0, yet the list continues
  // past it: after twenty nines, #12 is still found. The largest 64-bit value itself still works.
  const std::vector<std::tuple<std::string, std::int64_t, bool>> cases = {
      {"Closes #12", 12, true},
      {"fixes: issue #3, #7 and #12", 12, true},
      {"fixes: issue #3, #7 and #12", 7, true},
      {"prefixes #12", 12, false},
      {"closes#12", 12, false},
      {"Resolved #120", 12, false},
      {"IMPLEMENTS #12", 12, true},
      {"see #12", 12, false},
      {"x_closes #12", 12, false},
      {"(closes #12)", 12, true},
      {"fix issues  #1,#12", 12, true},
      {"closes #1 and  #12", 12, true},
      {"Implementing: #9", 9, true},
      {"closes #" + std::string(25, '9'), 0, false},
      {"closes #99999999999999999999, #12", 12, true},
      {"closes #9223372036854775807", 9223372036854775807, true},
  };
  for (const auto& [text, issue, closes] : cases) EXPECT_EQ(IssueAudit::closesIssue(text, issue), closes) << text;
}

TEST(IssueAuditText, EvidenceBasis) {
  EXPECT_EQ(IssueAudit::evidenceBasis(7, "abc123"), "gitlab:issues:completion-reconciliation:!7@abc123");
  // The parts are joined as they are: neither a zero number nor spaces around the revision are
  // rejected or trimmed.
  EXPECT_EQ(IssueAudit::evidenceBasis(0, " x "), "gitlab:issues:completion-reconciliation:!0@ x ");
}

}  // namespace
}  // namespace quv::workflow
