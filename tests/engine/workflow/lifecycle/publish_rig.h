// What the guarded transactions' tests share: the fake issue platform, check sources in memory whose
// taxonomy knows every workflow state, and issue bodies drafted from the baseline contract (task, owned by
// agent::AB12, revision r1 in force) with the edits a test makes to it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/workflow/contract/issue_publish.h"
#include "engine/workflow/contract/issue_template.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/lifecycle/issue_transaction_model.h"
#include "support/workflow/contract_fixture.h"
#include "support/workflow/fake_issue_platform.h"
#include "support/workflow/memory_sources.h"

namespace quv::workflow::testing {

// rigBody fills these two headings by name, and rigSources serves the same text as task.md. A
// heading renamed here has to be renamed in rigBody too, and Summary also in the authoring rules
// below.
inline constexpr std::string_view kRigTemplate = "Lead line\n\n## Summary\n\n## Notes\n";

inline IssueCheckSources rigSources() {
  std::string taxonomy(taxonomyText());
  // Has to match the text in taxonomyText() character for character. If it doesn't, find gives
  // npos and replace throws std::out_of_range, so a reworded fixture stops the tests here instead
  // of leaving the short list of states in place.
  const std::string states = R"("workflow_states": ["draft", "ready", "blocked", "done"])";
  taxonomy.replace(taxonomy.find(states), states.size(),
                   R"("workflow_states": ["draft", "triage", "ready", "planned", "in-progress", "blocked", )"
                   R"("review", "verification", "approval", "done", "cancelled"])");
  // Both schemas ask only for an object, so a contract's inner shape is not tested through them.
  return memorySources({{"registry/taxonomy.yaml", taxonomy},
                        {"rules/authoring.json", R"({"format": "quv-issue-authoring-rules/1",
                          "issue_required": [{"type": "task", "fields": ["Summary"]}],
                          "research": {"symbolic_repository": "repo3", "artifact_roles": ["working"]}})"},
                        {".agent-workflow/schemas/issue-contract-v1.2.0.schema.json", R"({"type": "object"})"},
                        {".agent-workflow/schemas/issue-contract-v1.3.0.schema.json", R"({"type": "object"})"},
                        {".gitlab/issue_templates/task.md", std::string(kRigTemplate)}});
}

// The baseline contract of issue `issueID` in `state` (with a reason when blocked), in force at its
// revision, with further edits.
inline JV rigContract(std::string_view issueID, std::string_view state, std::vector<Change> more = {}) {
  JV c = baselineContract("1.3.0");
  // The second member of a change is JSON text, so a string brings its own quotes while [] stands
  // bare. issueID and state are not escaped and must hold no quote or backslash.
  std::vector<Change> changes = {{"issue_id", "\"" + std::string(issueID) + "\""},
                                 {"workflow/state", "\"" + std::string(state) + "\""},
                                 {"contract_metadata/status", "\"effective\""},
                                 {"contract_metadata/stale_bindings", "[]"}};
  if (state == "blocked") changes.push_back({"workflow/blocked_reason", "\"waiting for the API key\""});
  // The test's edits go last, so they are applied to a contract that already has the defaults
  // above and may touch the same paths.
  for (Change& m : more) changes.push_back(std::move(m));
  for (const Change& change : changes) c = changed(c, change);
  return c;
}

inline std::string rigBody(const JV& contract) {
  return IssueTemplate::init(kRigTemplate)
      .value()
      .render({{"Summary", "What to do."}, {"Notes", "- a\n- b"}}, JSONIndent::pretty(contract))
      .value();
}

// The actor stays agent::AB12 whatever session is passed. Nothing here compares iid with the issue
// id inside the body, so the caller keeps the two in step.
inline IssueTransactionInput rigInput(std::string body, std::int64_t iid, std::string session = "AB12") {
  const IssueCheckSources sources = rigSources();
  IssueTransactionInput input{IssuePublishInput{std::move(body), IssuePublish::templateReader(sources), std::nullopt,
                                                std::move(session), sources}};
  input.iid = iid;
  input.actor = "agent::AB12";
  return input;
}

using Row = std::pair<std::string, WorkflowCheckResult::Status>;  // validator, status
// Keeps the order of the report's results and leaves out their findings, which codes() reads from
// one result.
inline std::vector<Row> rows(const IssueReport& report) {
  std::vector<Row> out;
  for (const auto& r : report.results) out.emplace_back(r.validator, r.status);
  return out;
}
// Order and repeats are kept, so comparing with a list checks both.
inline std::vector<std::string> codes(const WorkflowCheckResult& result) {
  std::vector<std::string> out;
  for (const auto& f : result.findings) out.push_back(f.code);
  return out;
}

}  // namespace quv::workflow::testing
