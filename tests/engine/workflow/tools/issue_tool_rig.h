// What the WorkflowIssue tool's own tests share: a session folder sealed by the seal writer with the
// repository's pack, a project record that registers agent AB12 to the fake platform's GitLab user, the local
// configuration naming AB12, a task contract and authoring document the pack accepts, and the tool over the
// fake issue platform with the bootstrapped write gates.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "bootstrap_fixture.h"
#include "engine/workflow/contract/issue_draft.h"
#include "engine/workflow/init/bootstrap_writer.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/pack/workflow_record.h"
#include "engine/workflow/tools/workflow_issue_tool.h"
#include "support/temp_dir.h"
#include "support/workflow/contract_fixture.h"
#include "support/workflow/fake_issue_platform.h"

namespace quv {

// Outputs as their text in failure messages.
inline void PrintTo(const ToolOutput& output, std::ostream* out) {
  *out << (output.isError ? "error: " : "") << output.content;
}

}  // namespace quv

namespace quv::workflow::issue_tool_test {

inline const std::string kDigest = "sha256:" + std::string(64, 'a');

// A task contract of issue `number` in `state`, owned by agent::AB12, the pack's taxonomy and schema 1.3.0.
inline JV taskContract(std::int64_t number, std::string_view state, std::string_view title = "[Task] core: tidy the upload client") {
  JV c = *JSONV::decode(R"({
    "schema_version": "1.3.0", "issue_id": "#1", "taxonomy_version": "1.0.0",
    "title": "", "template_profile": "task-work",
    "classification": {"type": "task", "primary_component": "core", "components": ["core"],
                       "quality_attributes": ["maintainability"], "rule_id": "TYPE-03"},
    "planning": {"priority": "p2", "severity": "minor", "risk_level": "low", "release_path": "normal"},
    "scope": {"include": ["the upload client"], "exclude": []},
    "acceptance_criteria": [{"id": "AC-1", "statement": "the upload client has one retry loop"}],
    "relations": {"parent": null, "depends_on": [], "blocks": [], "related": []},
    "workflow": {"state": "draft", "owner": "agent::AB12", "blocked_reason": null},
    "evidence": {"state": "required"},
    "governance": {"change_control": false, "human_decisions": []},
    "contract_metadata": {"semantic_revision": "r1", "status": "effective", "predecessor_revision": null,
                          "revision_kind": "baseline", "source_provenance": ["issue brief"], "stale_bindings": [],
                          "execution_authority_inherited": false, "content_binding": null}})");
  c = testing::changed(c, {"issue_id", "\"#" + std::to_string(number) + "\""});
  c = testing::changed(c, {"workflow/state", "\"" + std::string(state) + "\""});
  c = testing::changed(c, {"title", std::string(JSONIndent::encodeString(title))});
  return c;
}

inline std::string taskFields(std::string_view goal = "One retry loop is easier to reason about.") {
  return IssueDraft::fieldsDocument("task", {{"goal", std::string(goal)},
                                             {"included_scope", "The upload client in core."},
                                             {"acceptance_criteria", "- AC-1: the upload client has one retry loop"}});
}

struct Rig {
  Rig() {
    const auto& inputs = bootstrap_test::packInputs();
    auto built = WorkflowBootstrap::build(inputs, "demo");
    EXPECT_TRUE(built.seal);
    if (built.seal) EXPECT_TRUE(WorkflowBootstrap::create(session(), *built.seal, inputs));
    WorkflowRecord record;
    record.pack = {.name = "quv-pack", .version = "1.0", .packDigest = kDigest, .correctionsDigest = kDigest,
                   .distributionDigest = kDigest, .sourceRevision = ""};
    record.gitlabProject = "group/app";
    record.agents["AB12"] = {.gitlabUser = test::FakeIssuePlatform::kUser, .added = "2026-01-02T03:04:05Z"};
    dir.write(".quv/workflow.json", record.marshal());
    dir.write(".quv/config.local.json", R"({"workflow": {"agent_id": "AB12"}})");
    write(taskContract(1, "draft"), taskFields());
  }

  const std::filesystem::path& session() const { return dir.path(); }
  void write(const JV& contract, const std::string& fields) const {
    dir.write("contract.json", JSONIndent::pretty(contract));
    dir.write("fields.json", fields);
  }
  ToolOutput run(std::string_view json) {
    auto value = JSONValue::parse(json);
    EXPECT_TRUE(value) << json;
    return tool.run(value.value_or(JSONValue()), ToolContext{.cwd = session()}, {});
  }
  // A published issue #number in `state`, drafted from the contract as the tool would.
  std::int64_t addTask(std::int64_t number, std::string_view state) {
    const auto form = IssuePublish::templateReader(IssueCheckSources::over(bootstrap_test::sourcePack()))("task");
    EXPECT_TRUE(form);
    const auto document = IssueDraft::readFields(taskFields());
    const auto body = form->render(document->fields, JSONIndent::pretty(taskContract(number, state)));
    EXPECT_TRUE(body);
    return platform.addIssue("[Task] core: tidy the upload client", body.value_or(""), {"agent::AB12", "validation:passed"});
  }

  quv::test::TempDir dir;
  test::FakeIssuePlatform platform;
  WorkflowIssueTool tool{bootstrap_test::sourcePack(),
                         [this](const std::filesystem::path&, std::stop_token) {
                           return std::shared_ptr<IssuePlatform>(std::shared_ptr<void>(), &platform);
                         },
                         IssueWriteGates::bootstrapped(bootstrap_test::sourcePack())};
};

}  // namespace quv::workflow::issue_tool_test
