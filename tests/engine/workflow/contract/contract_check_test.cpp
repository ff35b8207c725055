// The contract check over the fixture: each version's baseline passes, and one table of single changes to a
// baseline (or to the taxonomy it is judged by) gives each code of the check in its place in the order.
#include "engine/workflow/contract/validate_contract.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/workflow/contract_fixture.h"
#include "engine/workflow/contract/issue_messages.h"
#include "engine/workflow/json/json_indent.h"

namespace quv::workflow {

// A failing row shows the result as its JSON form.
void PrintTo(const WorkflowCheckResult& result, std::ostream* out) { *out << JSONIndent::pretty(JV(result.json())); }

namespace {

using Status = WorkflowCheckResult::Status;
using testing::Change;

// The rows name their members with designated initializers, which C++ requires in declaration
// order, so moving a member here breaks rows that set it together with its neighbours. Members
// left out keep their defaults: a bare row is the 1.0.0 baseline expected to pass.
struct Row {
  std::string_view version = "1.0.0";
  // Applied one after another to the baseline. Each has a slash-separated path and JSON text; an
  // empty optional ({}) removes the member, which differs from the text "null", which leaves it
  // present.
  std::vector<Change> contract;
  // Changes to the taxonomy the contract is judged by, in the same form. The contract may stay
  // untouched while the taxonomy alone causes the finding.
  std::vector<Change> taxonomy;
  // No value means the check runs without a current session. An empty string is a session that was
  // given, and it is refused as invalid.
  std::optional<std::string> session;
  std::string code;  // empty: the contract passes
  // Text that follows the code's sentence in parentheses. It is not read when the whole message is
  // written out.
  std::string hint;
  // Has an effect only together with a code, since a row without one is expected to pass whatever
  // stands here.
  Status status = Status::failed;
  std::string message;  // the whole message, where it is written out; else the code's sentence and the hint
};

std::string label(const Row& row) {
  std::string text = std::string(row.version);
  for (const Change& c : row.contract) text += " " + c.path + "=" + c.json.value_or("(removed)");
  for (const Change& c : row.taxonomy) text += " taxonomy:" + c.path + "=" + c.json.value_or("(removed)");
  // The quotes keep an empty session and one with a trailing space, such as "AB12 ", visible in
  // the failure text.
  if (row.session) text += " session=\"" + *row.session + "\"";
  return text;
}

JV contractOf(const Row& row) {
  JV contract = testing::baselineContract(row.version);
  // Each change works on the result of the one before, so a row can replace a value first and then
  // alter something inside it. The baseline itself is built anew for each row.
  for (const Change& c : row.contract) contract = testing::changed(contract, c);
  return contract;
}

WorkflowCheckResult run(const Row& row) {
  // The taxonomy is parsed again for each row, so a registry removed by one row is back for the
  // next.
  JV taxonomy = testing::parseJSON(testing::taxonomyText());
  for (const Change& c : row.taxonomy) taxonomy = testing::changed(taxonomy, c);
  // The changed taxonomy is written out as text, because the check reads it from its sources,
  // while the contract is handed over as a value.
  return IssueCheck::validateContract(testing::taxonomySources(JSONIndent::pretty(taxonomy)), contractOf(row),
                                      row.session);
}

// Builds the complete result, so a row fixes validator, status, code, message and the number of
// findings together. Without a code it is a pass with no findings.
WorkflowCheckResult expected(const Row& row) {
  if (row.code.empty()) return {"issue-contract", Status::passed, {}};
  // A message written out in the row takes precedence and is compared as it stands. Otherwise the
  // sentence comes from the message table, which checks the choice of code and hint but not the
  // wording itself.
  std::string message = row.message;
  if (message.empty()) {
    message = IssueMessages::message(row.code);
    if (!row.hint.empty()) message += " (" + row.hint + ")";
  }
  // One finding at most, with no path. A contract with several faults is expected to report just
  // the first, and this is what lets rows with two faults pin the order of the checks.
  return {"issue-contract", row.status, {{row.code, std::nullopt, message}}};
}

void expectRows(const std::vector<Row>& rows) {
  // A failed expectation does not stop the loop, so one run shows every row that is off, each with
  // its label.
  for (const Row& row : rows) EXPECT_EQ(run(row), expected(row)) << label(row);
}

constexpr std::string_view kVersions[] = {"1.0.0", "1.1.0", "1.2.0", "1.3.0"};

// The other tests rely on this one: a row's code can be traced to its change only if the untouched
// baseline of that version has no finding.
TEST(ContractCheck, EachVersionsBaselinePasses) {
  for (std::string_view version : kVersions) {
    expectRows({{.version = version}});
    // Passing under session "AB12" means the baseline's owner is "agent::AB12"; a different owner
    // gives the mismatch code in the workflow rows.
    expectRows({{.version = version, .session = "AB12"}});
  }
}

// The type names are sorted, although "task" is the first entry of the fixture's registry: the
// rows that damage issue_types/0 are reported for "task".
const std::string kTypes = "허용: bug, spike, task";
// Unlike the types, this list is not alphabetical. A change that sorted the components as well
// would alter the hint and fail the rows using it.
const std::string kComponents = "허용: web, api, core";
// Also not alphabetical. The hint names what the taxonomy permits, while the rejected values stand
// in the code.
const std::string kQualities = "허용: security, reliability";

// Missing members are reported together in alphabetical order: removing "title" and then "scope"
// gives "scope,title". Presence comes before the version test, so an absent "schema_version" is
// listed among the missing, whereas null or the number 1 is present and therefore unsupported. In
// 1.2.0 "contract_metadata" is looked for after the others: with "relations" gone as well, just
// "relations" is named.
TEST(ContractCheck, PresenceVersionAndTaxonomyVersion) {
  // The contract may leave out "taxonomy_version"; when present it has to equal the taxonomy's.
  // The comparison is by value and not by JSON spelling: 2 equals 2.0, true equals 1, and null
  // equals a version the taxonomy does not have. The number 2 against an absent version is a
  // mismatch.
  expectRows({
      {.contract = {{"issue_id", {}}}, .code = "missing_required:issue_id"},
      {.contract = {{"title", {}}, {"scope", {}}}, .code = "missing_required:scope,title"},
      {.contract = {{"governance", {}}, {"acceptance_criteria", {}}, {"schema_version", {}}},
       .code = "missing_required:acceptance_criteria,governance,schema_version"},
      // A member holding null is present.
      {.contract = {{"title", "null"}}, .code = "invalid_title"},
      {.contract = {{"schema_version", R"("2.0.0")"}}, .code = "unsupported_schema_version"},
      {.contract = {{"schema_version", "1"}}, .code = "unsupported_schema_version"},
      {.contract = {{"schema_version", "null"}}, .code = "unsupported_schema_version"},
      {.version = "1.1.0", .contract = {{"relations", {}}, {"template_profile", {}}},
       .code = "missing_required:relations,template_profile"},
      {.version = "1.2.0", .contract = {{"relations", {}}, {"contract_metadata", {}}},
       .code = "missing_required:relations"},
      {.version = "1.2.0", .contract = {{"contract_metadata", {}}}, .code = "missing_required:contract_metadata"},
      {.version = "1.3.0", .contract = {{"contract_metadata", {}}}, .code = "missing_required:contract_metadata"},
      {.contract = {{"taxonomy_version", R"("1.0.1")"}}, .code = "taxonomy_version_mismatch"},
      {.contract = {{"taxonomy_version", {}}}},
      {.contract = {{"taxonomy_version", "null"}}, .taxonomy = {{"taxonomy_version", {}}}},
      {.contract = {{"taxonomy_version", "2"}}, .taxonomy = {{"taxonomy_version", "2.0"}}},
      {.contract = {{"taxonomy_version", "2"}}, .taxonomy = {{"taxonomy_version", {}}},
       .code = "taxonomy_version_mismatch"},
      {.contract = {{"taxonomy_version", "true"}}, .taxonomy = {{"taxonomy_version", "1"}}},
  });
}

// The contract stays valid in nearly all these rows, so the codes come from the taxonomy itself.
// They are failures, not blocks, unlike the missing template profile in the 1.1.0 rows. Which
// value a code carries varies: an empty title prefix names the type's id ("task"), a repeated one
// names the prefix ("Task"), and the id faults name the registry.
TEST(ContractCheck, TaxonomyRegistries) {
  // "issue_types" and "components" must be lists with at least one entry, and one type has to be
  // active: a sole "retired" type is a valid registry but not enough. The row breaking two
  // registries at once shows that "components" is judged before "quality_attributes". An entry
  // that is no object, such as 7, counts as one with an invalid id. The last row empties the
  // contract's own attributes too, since the baseline's could not be found in an empty registry.
  expectRows({
      {.taxonomy = {{"issue_types", "[]"}}, .code = "invalid_taxonomy:issue_types"},
      {.taxonomy = {{"issue_types", R"([{"id": "task", "status": "retired"}])"}},
       .code = "active_issue_types_required"},
      {.taxonomy = {{"issue_types/1/id", R"("task")"}}, .code = "duplicate_registry_id:issue_types"},
      {.taxonomy = {{"issue_types/0/title_prefix", R"("")"}}, .code = "invalid_title_prefix:task"},
      {.taxonomy = {{"issue_types/1/title_prefix", R"("Task")"}}, .code = "duplicate_title_prefix:Task"},
      {.taxonomy = {{"quality_attributes", {}}}, .code = "invalid_taxonomy:quality_attributes"},
      {.taxonomy = {{"quality_attributes", "null"}, {"components", "[]"}}, .code = "invalid_taxonomy:components"},
      {.taxonomy = {{"components", {}}}, .code = "invalid_taxonomy:components"},
      {.taxonomy = {{"components", R"({"id": "web"})"}}, .code = "invalid_taxonomy:components"},
      {.taxonomy = {{"components/1/id", R"("")"}}, .code = "invalid_registry_id:components"},
      {.taxonomy = {{"components/2/id", R"("web")"}}, .code = "duplicate_registry_id:components"},
      {.taxonomy = {{"quality_attributes/1", "7"}}, .code = "invalid_registry_id:quality_attributes"},
      {.taxonomy = {{"quality_attributes/1/id", R"("security")"}},
       .code = "duplicate_registry_id:quality_attributes"},
      // An empty quality-attribute registry is a registry.
      {.contract = {{"classification/quality_attributes", "[]"}}, .taxonomy = {{"quality_attributes", "[]"}}},
  });
}

// Rejected values appear in the code in Python's spelling, so an absent type or component reads
// "None". For components, repeats are looked for before unknown names: [1, true] holds two unknown
// values but is reported as a duplicate, because 1 equals true; likewise {"a": 1} equals {"a":
// 1.0}. Quality attributes may repeat, so "security" twice passes.
TEST(ContractCheck, Classification) {
  // Unknown strings come first and sorted, then the other values: "zz", 3, "ui", null becomes
  // "ui,zz,3,None". Equal values are named once, so "speed", 1, true gives "speed,1". The type
  // "task" demands rule "TYPE-03"; "spike" has no rule, so a "rule_id" left in place is a mismatch
  // against "None" and has to be removed. The spike rows change the title as well, because its
  // prefix must agree with the type.
  expectRows({
      {.contract = {{"classification", "[]"}}, .code = "invalid_classification"},
      {.contract = {{"classification/type", {}}}, .code = "unknown_type:None", .hint = kTypes,
       .message = "분류표에 없는 Issue 종류다: None (허용: bug, spike, task)"},
      {.contract = {{"classification/type", R"("epic")"}}, .code = "unknown_type:epic", .hint = kTypes},
      {.contract = {{"classification/type", "5"}}, .code = "unknown_type:5", .hint = kTypes},
      {.contract = {{"classification/primary_component", R"("ui")"}}, .code = "unknown_component:ui",
       .hint = kComponents, .message = "분류표에 없는 component다: ui (허용: web, api, core)"},
      {.contract = {{"classification/primary_component", {}}}, .code = "unknown_component:None",
       .hint = kComponents},
      {.contract = {{"classification/components", "[]"}}, .code = "components_required"},
      {.contract = {{"classification/components", R"("api")"}}, .code = "components_required"},
      {.contract = {{"classification/components", R"(["api", "web", "api"])"}}, .code = "duplicate_component"},
      {.contract = {{"classification/components", "[1, true]"}}, .code = "duplicate_component"},
      {.contract = {{"classification/components", R"(["api", {"a": 1}, {"a": 1.0}])"}},
       .code = "duplicate_component"},
      {.contract = {{"classification/components", R"(["api", "zz", 3, "ui", null])"}},
       .code = "unknown_component:ui,zz,3,None", .hint = kComponents},
      {.contract = {{"classification/components", R"(["web", "api"])"}}, .code = "primary_component_must_be_first"},
      {.contract = {{"classification/quality_attributes", "null"}}, .code = "invalid_quality_attributes"},
      {.contract = {{"classification/quality_attributes", {}}}},
      {.contract = {{"classification/quality_attributes", R"(["security", "security"])"}}},
      {.contract = {{"classification/quality_attributes", R"(["speed", 1, true])"}},
       .code = "unknown_quality_attribute:speed,1", .hint = kQualities,
       .message = "분류표에 없는 quality attribute다: speed,1 (허용: security, reliability)"},
      {.contract = {{"classification/rule_id", {}}}, .code = "type_rule_mismatch:TYPE-03"},
      {.contract = {{"classification/rule_id", R"("TYPE-01")"}}, .code = "type_rule_mismatch:TYPE-03"},
      {.contract = {{"classification/type", R"("spike")"}, {"title", R"("[Spike] api: retry the upload")"}},
       .code = "type_rule_mismatch:None"},
      {.contract = {{"classification/type", R"("spike")"},
                    {"classification/rule_id", {}},
                    {"title", R"("[Spike] api: retry the upload")"}}},
  });
}

// The title is judged in steps: a string, then the form "[Prefix] component: text", then a known
// prefix, then agreement with the contract's type and primary component. "[Chore]" has the right
// form but no type owns that prefix; "[Bug]" is owned, but not by the type "task".
TEST(ContractCheck, Title) {
  // The form wants the component in lower case, some text after the colon and a single line. The
  // \n in the raw string is a JSON escape, so the decoded title holds a real line break. "web" is
  // a registered component and still fails, since the primary one is "api"; the hint quotes both
  // and shows the start of the title to write.
  expectRows({
      {.contract = {{"title", "7"}}, .code = "invalid_title"},
      {.contract = {{"title", R"("Task api: retry")"}}, .code = "invalid_title_format"},
      {.contract = {{"title", R"("[Task] API: retry")"}}, .code = "invalid_title_format"},
      {.contract = {{"title", R"("[Task] api: ")"}}, .code = "invalid_title_format"},
      {.contract = {{"title", R"("[Task] api: retry\nagain")"}}, .code = "invalid_title_format"},
      {.contract = {{"title", R"("[Chore] api: retry")"}}, .code = "unknown_title_prefix:Chore"},
      {.contract = {{"title", R"("[Bug] api: retry")"}}, .code = "title_type_mismatch"},
      {.contract = {{"title", R"("[Task] web: retry")"}}, .code = "title_component_mismatch",
       .hint = "제목 component \"web\", primary_component \"api\": 제목을 \"[Task] api: …\"로 쓴다",
       .message = "제목의 component가 primary_component와 다르다 (제목 component \"web\", primary_component "
                  "\"api\": 제목을 \"[Task] api: …\"로 쓴다)"},
  });
}

// Values are looked up in the taxonomy's lists by value and kind: 3.0 passes as priority 3, but
// the string "3" does not. A list that is absent, or an object in its place, accepts nothing, so
// the baseline's "major" fails even when the object has a key of that name.
TEST(ContractCheck, PlanningScopeAndCriteria) {
  // "release_path" may be absent, but null counts as a given and wrong value. For "scope/exclude"
  // both absence and null are faults, and "scope/include" must not be empty. Criterion length is
  // counted in code points, not bytes or visible letters: the four-syllable Hangul text is 12
  // bytes and fails, the five-syllable one passes, and "abc" plus e plus a combining accent is
  // five although it shows four letters. Two spaces, "ab" and one space also make five.
  expectRows({
      {.contract = {{"planning", R"("p1")"}}, .code = "invalid_planning"},
      {.contract = {{"planning/priority", {}}}, .code = "invalid_priority:None"},
      {.contract = {{"planning/priority", R"("p9")"}}, .code = "invalid_priority:p9"},
      {.contract = {{"planning/priority", R"("3")"}}, .code = "invalid_priority:3"},
      {.contract = {{"planning/priority", "3.0"}}},
      {.contract = {{"planning/priority", R"(["p1"])"}}, .code = "invalid_priority:['p1']"},
      {.taxonomy = {{"severities", {}}}, .code = "invalid_severity:major"},
      {.taxonomy = {{"severities", R"({"major": 1})"}}, .code = "invalid_severity:major"},
      {.contract = {{"planning/risk_level", R"("mid")"}}, .code = "invalid_risk_level:mid"},
      {.contract = {{"planning/release_path", "null"}}, .code = "invalid_release_path"},
      {.contract = {{"planning/release_path", R"("Hotfix")"}}, .code = "invalid_release_path"},
      {.contract = {{"planning/release_path", {}}}},
      {.contract = {{"scope", "[]"}}, .code = "invalid_scope"},
      {.contract = {{"scope/include", "[]"}}, .code = "scope_include_required"},
      {.contract = {{"scope/include", {}}}, .code = "scope_include_required"},
      {.contract = {{"scope/exclude", {}}}, .code = "scope_exclude_required"},
      {.contract = {{"scope/exclude", "null"}}, .code = "scope_exclude_required"},
      {.contract = {{"acceptance_criteria", "[]"}}, .code = "acceptance_criteria_required"},
      {.contract = {{"acceptance_criteria", R"("retry")"}}, .code = "acceptance_criteria_required"},
      {.version = "1.2.0", .contract = {{"acceptance_criteria", "[]"}}, .code = "acceptance_criteria_required"},
      // The plain criteria of 1.0.0: five code points at least, not trimmed.
      {.contract = {{"acceptance_criteria/1", R"("four")"}}, .code = "invalid_acceptance_criterion"},
      {.contract = {{"acceptance_criteria/1", "12345"}}, .code = "invalid_acceptance_criterion"},
      {.contract = {{"acceptance_criteria/1", R"("fives")"}}},
      {.contract = {{"acceptance_criteria/1", R"("  ab ")"}}},
      {.contract = {{"acceptance_criteria/1", R"("다섯글자다")"}}},
      {.contract = {{"acceptance_criteria/1", R"("네글자다")"}}, .code = "invalid_acceptance_criterion"},
      {.contract = {{"acceptance_criteria/1", "\"abc\\u0065\\u0301\""}}},
  });
}

// An owner starting with "agent::" must continue with an id like "AB12"; lower case or a fifth
// character is refused. Any other non-empty name passes while no session is given. With a session
// the owner has to be that session's agent, so a person's name fails as well. The mismatch code
// carries the owner that was expected, "agent::AB12", not the one found.
TEST(ContractCheck, WorkflowEvidenceAndGovernance) {
  // Replaces the whole workflow with a blocked one whose reason is empty. The row after it changes
  // just the state, which leaves the reason as the baseline has it; both end in the same code.
  const std::string blocked = R"({"state": "blocked", "owner": "agent::AB12", "blocked_reason": ""})";
  // The session id is tested exactly as given, so a trailing space or an empty string is invalid.
  // The release paths "hotfix" and "emergency" require "change_control" to be the boolean true; 1
  // and the string "true" are not enough, although 1 and true count as equal for the taxonomy
  // version. Without a release path an empty governance object passes. A taxonomy lacking its
  // state lists makes the baseline's own states, "draft" and "required", invalid.
  expectRows({
      {.contract = {{"workflow", "null"}}, .code = "invalid_workflow"},
      {.contract = {{"workflow/state", R"("started")"}}, .code = "invalid_workflow_state:started"},
      {.contract = {{"workflow/state", {}}}, .code = "invalid_workflow_state:None"},
      {.taxonomy = {{"workflow_states", {}}}, .code = "invalid_workflow_state:draft"},
      {.contract = {{"workflow/owner", R"("")"}}, .code = "workflow_owner_required"},
      {.contract = {{"workflow/owner", "5"}}, .code = "workflow_owner_required"},
      {.contract = {{"workflow/owner", {}}}, .code = "workflow_owner_required"},
      {.contract = {{"workflow/owner", R"("agent::ab12")"}}, .code = "invalid_agent_execution_owner"},
      {.contract = {{"workflow/owner", R"("agent::AB123")"}}, .code = "invalid_agent_execution_owner"},
      {.contract = {{"workflow/owner", R"("Kim Jiwoo")"}}},
      {.contract = {{"workflow/owner", R"("agent::CD34")"}}, .session = "AB12",
       .code = "current_session_owner_mismatch:agent::AB12",
       .message = "계약의 owner가 현재 세션 에이전트와 다르다: agent::AB12"},
      {.contract = {{"workflow/owner", R"("Kim Jiwoo")"}}, .session = "AB12",
       .code = "current_session_owner_mismatch:agent::AB12"},
      {.session = "ab12", .code = "invalid_current_session_agent_id"},
      {.session = "", .code = "invalid_current_session_agent_id"},
      {.session = "AB12 ", .code = "invalid_current_session_agent_id"},
      {.contract = {{"workflow", blocked}}, .code = "blocked_reason_required"},
      {.contract = {{"workflow/state", R"("blocked")"}}, .code = "blocked_reason_required"},
      {.contract = {{"workflow/state", R"("blocked")"}, {"workflow/blocked_reason", R"("waits for #3")"}}},
      {.contract = {{"evidence", "[]"}}, .code = "invalid_evidence"},
      {.contract = {{"evidence/state", R"("done")"}}, .code = "invalid_evidence_state:done"},
      {.taxonomy = {{"evidence_states", "null"}}, .code = "invalid_evidence_state:required"},
      {.contract = {{"governance", "[]"}}, .code = "invalid_governance"},
      {.version = "1.2.0", .contract = {{"governance", "null"}}, .code = "invalid_governance"},
      {.contract = {{"planning/release_path", R"("hotfix")"}, {"governance/change_control", "1"}},
       .code = "change_control_required_for_urgent_release"},
      {.contract = {{"planning/release_path", R"("emergency")"}, {"governance/change_control", {}}},
       .code = "change_control_required_for_urgent_release"},
      {.contract = {{"planning/release_path", R"("hotfix")"}, {"governance/change_control", R"("true")"}},
       .code = "change_control_required_for_urgent_release"},
      {.contract = {{"planning/release_path", R"("hotfix")"}, {"governance/change_control", "true"}}},
      {.contract = {{"planning/release_path", {}}, {"governance", "{}"}}},
  });
}

// A criterion is now an object. Its id is "AC-" and a positive number without leading zeros:
// "AC-10" passes, "AC-0", "AC-01" and "AC-2 " do not. All criteria are examined before ids are
// compared, so a third entry without a statement is reported ahead of the repeated "AC-1". Human
// decisions must be "pending" up to 1.2.0; 1.3.0 also takes "rejected", refuses "done" and uses a
// different code. A decision named " " passes, since the name is not trimmed.
TEST(ContractCheck, VersionOneOneSections) {
  // The profile named here is the template that the taxonomy recommends for the type "task", so
  // damaging that entry in the taxonomy blocks the check instead of failing the contract.
  const std::string profileHint = "template_profile에 \"task-work\"를 넣는다";
  // Relation ids are compared in a reduced form: "#4", "GH-4" and "4" are the same issue, "!4" is
  // a different one, and "x-4" is matched as written. Hence "12" and "#12" both point at the
  // contract's own issue, but "!12" does not. Conflicts between lists have an order: dependency
  // against its opposite, related against dependency, then the parent. With "#9" as parent, in
  // "blocks" and in "related", the related conflict is reported. The row using "GH-20" alone
  // relies on a dependency of the baseline.
  expectRows({
      {.version = "1.1.0", .taxonomy = {{"issue_types/0/recommended_template", R"("")"}},
       .code = "rules_unavailable:recommended_template:task",
       .hint = "taxonomy issue type has no recommended_template", .status = Status::blocked,
       .message = "팩의 검증 규칙 데이터를 읽을 수 없다: recommended_template:task (taxonomy issue type has no "
                  "recommended_template)"},
      {.version = "1.3.0", .taxonomy = {{"issue_types/0/recommended_template", "7"}},
       .code = "rules_unavailable:recommended_template:task",
       .hint = "taxonomy issue type has no recommended_template", .status = Status::blocked},
      {.version = "1.2.0", .contract = {{"template_profile", "null"}}, .code = "template_profile_mismatch:task-work",
       .hint = profileHint,
       .message = "template_profile이 Issue 종류의 틀과 다르다: task-work (template_profile에 \"task-work\"를 "
                  "넣는다)"},
      {.version = "1.1.0", .contract = {{"template_profile", R"("Task-Work")"}},
       .code = "template_profile_mismatch:task-work", .hint = profileHint},
      {.version = "1.1.0", .contract = {{"acceptance_criteria/1", R"("the retry is logged")"}},
       .code = "invalid_acceptance_criterion"},
      {.version = "1.1.0", .contract = {{"acceptance_criteria/1/id", R"("AC-10")"}}},
      {.version = "1.1.0", .contract = {{"acceptance_criteria/1/id", R"("AC-0")"}},
       .code = "invalid_acceptance_criterion_id"},
      {.version = "1.1.0", .contract = {{"acceptance_criteria/1/id", R"("AC-01")"}},
       .code = "invalid_acceptance_criterion_id"},
      {.version = "1.1.0", .contract = {{"acceptance_criteria/1/id", R"("ac-1")"}},
       .code = "invalid_acceptance_criterion_id"},
      {.version = "1.1.0", .contract = {{"acceptance_criteria/1/id", R"("AC-")"}},
       .code = "invalid_acceptance_criterion_id"},
      {.version = "1.1.0", .contract = {{"acceptance_criteria/1/id", R"("AC-2 ")"}},
       .code = "invalid_acceptance_criterion_id"},
      {.version = "1.1.0", .contract = {{"acceptance_criteria/1/id", {}}}, .code = "invalid_acceptance_criterion_id"},
      {.version = "1.1.0", .contract = {{"acceptance_criteria/1/statement", R"("four")"}},
       .code = "invalid_acceptance_criterion_statement"},
      {.version = "1.1.0", .contract = {{"acceptance_criteria/1/statement", R"("다섯글자다")"}}},
      {.version = "1.1.0", .contract = {{"acceptance_criteria/1/statement", "\"abce\\u0301\""}}},
      {.version = "1.1.0", .contract = {{"acceptance_criteria/1/id", R"("AC-1")"}},
       .code = "duplicate_acceptance_criterion_id"},
      {.version = "1.1.0",
       .contract = {{"acceptance_criteria", R"([{"id": "AC-1", "statement": "first one"},
                                               {"id": "AC-1", "statement": "second one"}, {"id": "AC-3"}])"}},
       .code = "invalid_acceptance_criterion_statement"},
      {.version = "1.1.0", .contract = {{"relations", "[]"}}, .code = "relations_required"},
      {.version = "1.1.0", .contract = {{"relations", "null"}}, .code = "relations_required"},
      {.version = "1.1.0", .contract = {{"relations/related", {}}}, .code = "relation_fields_required"},
      {.version = "1.1.0", .contract = {{"relations/parent", {}}}, .code = "relation_fields_required"},
      {.version = "1.1.0", .contract = {{"relations/parent", "12"}}, .code = "invalid_parent_relation"},
      {.version = "1.1.0", .contract = {{"relations/parent", R"("#12")"}}, .code = "self_relation:parent"},
      {.version = "1.1.0", .contract = {{"relations/parent", R"("!12")"}}},
      {.version = "1.1.0", .contract = {{"issue_id", "null"}}},
      {.version = "1.1.0", .contract = {{"relations/depends_on", R"(["#4", "GH-4"])"}},
       .code = "duplicate_relation:depends_on"},
      {.version = "1.1.0", .contract = {{"relations/depends_on", R"(["!4", "#4"])"}}},
      {.version = "1.1.0", .contract = {{"relations/depends_on", R"(["x-4", "x-4"])"}},
       .code = "duplicate_relation:depends_on"},
      {.version = "1.1.0", .contract = {{"relations/blocks", R"([""])"}}, .code = "invalid_relation_id:blocks"},
      // Every item is looked at before a repeat is.
      {.version = "1.1.0", .contract = {{"relations/blocks", R"(["#4", "#4", 4])"}},
       .code = "invalid_relation_id:blocks"},
      {.version = "1.1.0", .contract = {{"relations/related", "null"}}, .code = "invalid_relation_list:related"},
      {.version = "1.1.0", .contract = {{"relations/depends_on", R"("#3")"}},
       .code = "invalid_relation_list:depends_on"},
      {.version = "1.1.0", .contract = {{"relations/related", R"(["12"])"}}, .code = "self_relation:related"},
      // Each list alone before any two are compared.
      {.version = "1.1.0",
       .contract = {{"relations/depends_on", R"(["GH-20"])"}, {"relations/related", R"(["#7", "7"])"}},
       .code = "duplicate_relation:related"},
      {.version = "1.1.0", .contract = {{"relations/depends_on", R"(["#5"])"}, {"relations/blocks", R"(["5"])"}},
       .code = "contradictory_dependency_relation"},
      {.version = "1.1.0", .contract = {{"relations/related", R"(["GH-20"])"}},
       .code = "related_conflicts_with_dependency"},
      {.version = "1.1.0", .contract = {{"relations/parent", R"("#9")"}, {"relations/blocks", R"(["#9"])"}},
       .code = "parent_conflicts_with_dependency"},
      {.version = "1.1.0", .contract = {{"relations/parent", R"("#9")"}, {"relations/related", R"(["9"])"}},
       .code = "parent_conflicts_with_related"},
      {.version = "1.1.0",
       .contract = {{"relations/parent", R"("#9")"},
                    {"relations/blocks", R"(["#9"])"},
                    {"relations/related", R"(["#9"])"}},
       .code = "related_conflicts_with_dependency"},
      {.version = "1.1.0", .contract = {{"governance/human_decisions", {}}}, .code = "invalid_human_decisions"},
      {.version = "1.1.0", .contract = {{"governance/human_decisions", "{}"}}, .code = "invalid_human_decisions"},
      {.version = "1.1.0", .contract = {{"governance/human_decisions", "[]"}}},
      {.version = "1.1.0", .contract = {{"governance/human_decisions/0", R"("ship")"}},
       .code = "invalid_human_decision"},
      {.version = "1.1.0", .contract = {{"governance/human_decisions/0/decision", R"("")"}},
       .code = "human_decision_name_required"},
      {.version = "1.1.0", .contract = {{"governance/human_decisions/0/decision", R"(" ")"}}},
      {.version = "1.1.0", .contract = {{"governance/human_decisions/0/owner", {}}},
       .code = "human_decision_owner_required"},
      {.version = "1.1.0", .contract = {{"governance/human_decisions/0/state", R"("approved")"}},
       .code = "human_decision_must_be_pending"},
      {.version = "1.2.0", .contract = {{"governance/human_decisions/0/state", R"("approved")"}},
       .code = "human_decision_must_be_pending"},
      {.version = "1.1.0", .contract = {{"governance/human_decisions/0/state", {}}},
       .code = "human_decision_must_be_pending"},
      {.version = "1.3.0", .contract = {{"governance/human_decisions/0/state", R"("rejected")"}}},
      {.version = "1.3.0", .contract = {{"governance/human_decisions/0/state", R"("pending")"}}},
      {.version = "1.3.0", .contract = {{"governance/human_decisions/0/state", R"("done")"}},
       .code = "human_decision_state_outside_allowed_set"},
      {.version = "1.3.0", .contract = {{"governance/human_decisions/0/state", {}}},
       .code = "human_decision_state_outside_allowed_set"},
  });
}

// Forbidden authority fields are looked for first and by presence: "owner" set to null is refused,
// and an object holding just such a field is not reported for its missing revision. A revision is
// "r" and a positive number without leading zeros. "r1" takes no predecessor and later ones need
// one, but the numbers are not compared, so "r3" after "r7" passes. An empty predecessor is
// invalid as a value before the rule for "r1" applies.
TEST(ContractCheck, ContractMetadata) {
  // This hint lists the seven permitted kinds, then says that a new issue at r1 uses "baseline"
  // and that the next revision changing or closing a published one uses "amendment". One row
  // repeats it inside a full message, so the parentheses around it are checked too.
  const std::string kinds = "허용: baseline, amendment, rebaseline, reopen, split, consolidation, migration — 새 "
                            "Issue(r1)는 \"baseline\", 게시된 Issue를 고치거나 완료 정리(workflow.state done)하는 "
                            "다음 개정은 \"amendment\"";
  // Replaces the baseline's first stale binding as a whole, with a valid basis, so that a row
  // varies just the binding text and the disposition.
  const auto binding = [](std::string text, std::string disposition = "stale") {
    // The arguments are placed between JSON quotes without escaping, so they must hold no quote or
    // backslash; otherwise the change would not be valid JSON.
    return Change{"contract_metadata/stale_bindings/0",
                  R"({"binding": ")" + text + R"(", "disposition": ")" + disposition + R"(", "basis": "why"})"};
  };
  // A SHA-256 digest is 32 bytes, so 64 hexadecimal digits. The rows alter one property at a time:
  // 63 digits is too short, and 64 capital letters have the wrong case.
  const std::string digits(64, 'a');
  // A stale, blocked or reauthorize binding must carry a category word, whatever its case: "F3
  // sign-off" and "VERIFICATION run" pass, and so does "contractual obligations", because
  // "contract" is matched within the longer word. With "preserve" no such word is needed.
  // "stale_bindings" and "content_binding" may be absent, but a null list is refused.
  // "execution_authority_inherited" has to be the boolean false: absent, null, 0 and the string
  // "false" all fail, so the loose equality used for the taxonomy version must not be applied
  // here.
  expectRows({
      {.version = "1.2.0", .contract = {{"contract_metadata", "null"}}, .code = "contract_metadata_required"},
      {.version = "1.2.0", .contract = {{"contract_metadata", "[]"}}, .code = "contract_metadata_required"},
      {.version = "1.2.0", .contract = {{"contract_metadata", "{}"}}, .code = "invalid_semantic_revision"},
      {.version = "1.2.0", .contract = {{"contract_metadata/owner", "null"}},
       .code = "authority_fields_forbidden_in_lineage"},
      {.version = "1.3.0", .contract = {{"contract_metadata", R"({"human_change_authorization": true})"}},
       .code = "authority_fields_forbidden_in_lineage"},
      {.version = "1.2.0", .contract = {{"contract_metadata/semantic_revision", R"("r0")"}},
       .code = "invalid_semantic_revision"},
      {.version = "1.2.0", .contract = {{"contract_metadata/semantic_revision", R"("r01")"}},
       .code = "invalid_semantic_revision"},
      {.version = "1.2.0", .contract = {{"contract_metadata/semantic_revision", R"("R1")"}},
       .code = "invalid_semantic_revision"},
      {.version = "1.2.0", .contract = {{"contract_metadata/semantic_revision", R"("r1 ")"}},
       .code = "invalid_semantic_revision"},
      {.version = "1.2.0", .contract = {{"contract_metadata/semantic_revision", "1"}},
       .code = "invalid_semantic_revision"},
      {.version = "1.2.0", .contract = {{"contract_metadata/status", R"("Effective")"}},
       .code = "invalid_contract_status"},
      {.version = "1.2.0", .contract = {{"contract_metadata/status", {}}}, .code = "invalid_contract_status"},
      {.version = "1.2.0", .contract = {{"contract_metadata/predecessor_revision", R"("")"}},
       .code = "invalid_predecessor_revision"},
      {.version = "1.2.0", .contract = {{"contract_metadata/predecessor_revision", R"("r1")"}},
       .code = "r1_requires_null_predecessor"},
      {.version = "1.2.0", .contract = {{"contract_metadata/predecessor_revision", {}}}},
      {.version = "1.2.0", .contract = {{"contract_metadata/semantic_revision", R"("r2")"},
                                        {"contract_metadata/predecessor_revision", {}}},
       .code = "later_revision_requires_predecessor"},
      {.version = "1.2.0", .contract = {{"contract_metadata/semantic_revision", R"("r3")"},
                                        {"contract_metadata/predecessor_revision", R"("r7")"}}},
      {.version = "1.2.0", .contract = {{"contract_metadata/revision_kind", R"("Baseline")"}},
       .code = "invalid_revision_kind", .hint = kinds,
       .message = "revision_kind가 허용 값이 아니다 (" + kinds + ")"},
      {.version = "1.2.0", .contract = {{"contract_metadata/revision_kind", {}}}, .code = "invalid_revision_kind",
       .hint = kinds},
      {.version = "1.2.0", .contract = {{"contract_metadata/source_provenance", "[]"}},
       .code = "invalid_source_provenance"},
      {.version = "1.2.0", .contract = {{"contract_metadata/source_provenance", R"(["brief", ""])"}},
       .code = "invalid_source_provenance"},
      {.version = "1.2.0", .contract = {{"contract_metadata/source_provenance", "[1]"}},
       .code = "invalid_source_provenance"},
      {.version = "1.2.0", .contract = {{"contract_metadata/source_provenance", {}}},
       .code = "invalid_source_provenance"},
      {.version = "1.2.0", .contract = {{"contract_metadata/stale_bindings", {}}}},
      {.version = "1.2.0", .contract = {{"contract_metadata/stale_bindings", "[]"}}},
      {.version = "1.2.0", .contract = {{"contract_metadata/stale_bindings", "{}"}}, .code = "invalid_stale_bindings"},
      {.version = "1.2.0", .contract = {{"contract_metadata/stale_bindings", "null"}},
       .code = "invalid_stale_bindings"},
      {.version = "1.2.0", .contract = {{"contract_metadata/stale_bindings/0", R"("evidence")"}},
       .code = "invalid_stale_binding_entry"},
      {.version = "1.2.0", .contract = {binding("")}, .code = "invalid_stale_binding_name"},
      {.version = "1.2.0", .contract = {binding("evidence", "gone")}, .code = "invalid_stale_binding_disposition"},
      {.version = "1.2.0", .contract = {binding("evidence", "Stale")}, .code = "invalid_stale_binding_disposition"},
      {.version = "1.2.0", .contract = {{"contract_metadata/stale_bindings/0/basis", R"("")"}},
       .code = "invalid_stale_binding_basis"},
      {.version = "1.2.0", .contract = {binding("database schema")}, .code = "unknown_stale_binding_category",
       .message = "disposition이 stale·reauthorize·blocked인 stale_bindings 항목의 binding에 분류 낱말(contract, "
                  "authorization 또는 f3, evidence 또는 verification)이 없다 — 예: \"evidence — 이전 시험 수치가 "
                  "틀렸다\""},
      {.version = "1.2.0", .contract = {binding("database schema", "reauthorize")},
       .code = "unknown_stale_binding_category"},
      {.version = "1.2.0", .contract = {binding("database schema", "preserve")}},
      {.version = "1.2.0", .contract = {binding("F3 sign-off")}},
      {.version = "1.2.0", .contract = {binding("  Evidence — the old figures were wrong", "blocked")}},
      {.version = "1.2.0", .contract = {binding("contractual obligations")}},
      {.version = "1.2.0", .contract = {binding("VERIFICATION run")}},
      {.version = "1.2.0", .contract = {{"contract_metadata/execution_authority_inherited", {}}},
       .code = "execution_authority_inherited_must_be_false"},
      {.version = "1.2.0", .contract = {{"contract_metadata/execution_authority_inherited", "true"}},
       .code = "execution_authority_inherited_must_be_false"},
      {.version = "1.2.0", .contract = {{"contract_metadata/execution_authority_inherited", "null"}},
       .code = "execution_authority_inherited_must_be_false"},
      {.version = "1.2.0", .contract = {{"contract_metadata/execution_authority_inherited", "0"}},
       .code = "execution_authority_inherited_must_be_false"},
      {.version = "1.2.0", .contract = {{"contract_metadata/execution_authority_inherited", R"("false")"}},
       .code = "execution_authority_inherited_must_be_false"},
      {.version = "1.3.0", .contract = {{"contract_metadata/content_binding", "\"sha256:" + digits + "\""}}},
      {.version = "1.3.0", .contract = {{"contract_metadata/content_binding", {}}}},
      {.version = "1.3.0",
       .contract = {{"contract_metadata/content_binding", "\"sha256:" + std::string(64, 'A') + "\""}},
       .code = "invalid_content_binding"},
      {.version = "1.3.0",
       .contract = {{"contract_metadata/content_binding", "\"sha256:" + std::string(63, 'a') + "\""}},
       .code = "invalid_content_binding"},
      {.version = "1.3.0", .contract = {{"contract_metadata/content_binding", "5"}}, .code = "invalid_content_binding"},
  });
}

}  // namespace
}  // namespace quv::workflow
