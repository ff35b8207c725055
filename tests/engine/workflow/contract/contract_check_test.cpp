// The contract check over the fixture: each version's baseline passes, and one table of single changes to a
// baseline (or to the taxonomy it is judged by) gives each code of the check in its place in the order.
#include "engine/workflow/contract/validate_contract.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "contract_fixture.h"
#include "engine/workflow/contract/issue_messages.h"
#include "engine/workflow/json/json_indent.h"

namespace quv::workflow {

// A failing row shows the result as its JSON form.
void PrintTo(const WorkflowCheckResult& result, std::ostream* out) { *out << JSONIndent::pretty(JV(result.json())); }

namespace {

using Status = WorkflowCheckResult::Status;
using testing::Change;

struct Row {
  std::string_view version = "1.0.0";
  std::vector<Change> contract;
  std::vector<Change> taxonomy;
  std::optional<std::string> session;
  std::string code;  // empty: the contract passes
  std::string hint;
  Status status = Status::failed;
  std::string message;  // the whole message, where it is written out; else the code's sentence and the hint
};

std::string label(const Row& row) {
  std::string text = std::string(row.version);
  for (const Change& c : row.contract) text += " " + c.path + "=" + c.json.value_or("(removed)");
  for (const Change& c : row.taxonomy) text += " taxonomy:" + c.path + "=" + c.json.value_or("(removed)");
  if (row.session) text += " session=\"" + *row.session + "\"";
  return text;
}

JV contractOf(const Row& row) {
  JV contract = testing::baselineContract(row.version);
  for (const Change& c : row.contract) contract = testing::changed(contract, c);
  return contract;
}

WorkflowCheckResult run(const Row& row) {
  JV taxonomy = testing::parseJSON(testing::taxonomyText());
  for (const Change& c : row.taxonomy) taxonomy = testing::changed(taxonomy, c);
  return IssueCheck::validateContract(testing::taxonomySources(JSONIndent::pretty(taxonomy)), contractOf(row),
                                      row.session);
}

WorkflowCheckResult expected(const Row& row) {
  if (row.code.empty()) return {"issue-contract", Status::passed, {}};
  std::string message = row.message;
  if (message.empty()) {
    message = IssueMessages::message(row.code);
    if (!row.hint.empty()) message += " (" + row.hint + ")";
  }
  return {"issue-contract", row.status, {{row.code, std::nullopt, message}}};
}

void expectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) EXPECT_EQ(run(row), expected(row)) << label(row);
}

constexpr std::string_view kVersions[] = {"1.0.0", "1.1.0", "1.2.0", "1.3.0"};

TEST(ContractCheck, EachVersionsBaselinePasses) {
  for (std::string_view version : kVersions) {
    expectRows({{.version = version}});
    expectRows({{.version = version, .session = "AB12"}});
  }
}

const std::string kTypes = "허용: bug, spike, task";
const std::string kComponents = "허용: web, api, core";
const std::string kQualities = "허용: security, reliability";

TEST(ContractCheck, PresenceVersionAndTaxonomyVersion) {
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

TEST(ContractCheck, TaxonomyRegistries) {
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

TEST(ContractCheck, Classification) {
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

TEST(ContractCheck, Title) {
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

TEST(ContractCheck, PlanningScopeAndCriteria) {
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

TEST(ContractCheck, WorkflowEvidenceAndGovernance) {
  const std::string blocked = R"({"state": "blocked", "owner": "agent::AB12", "blocked_reason": ""})";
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

}  // namespace
}  // namespace quv::workflow
