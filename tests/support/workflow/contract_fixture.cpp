/*
 * Builds contract values for the tests from JSON text: the 1.0.0 form is parsed, then the members
 * of later versions are laid over it. An edit leaves the value it is given alone; it walks down
 * the path, rebuilds the containers along it and returns a new value. Text that does not parse is
 * reported as a non-fatal test failure, and an empty value is returned in its place.
 */
#include "support/workflow/contract_fixture.h"

#include <gtest/gtest.h>

#include <charconv>
#include <map>

#include "engine/workflow/json/jsonv_decode.h"
#include "support/workflow/memory_sources.h"

namespace quv::workflow::testing {
namespace {

// The contracts below take their type, rule, title prefix, components and levels from here, so a
// change to one side needs the other checked. Some entries are irregular: spike has no rule_id,
// the retired epic shares the prefix Task with an active type, and priorities hold the number 3
// beside strings.
constexpr std::string_view kTaxonomy = R"({
  "taxonomy_version": "1.0.0",
  "issue_types": [
    {"id": "task", "status": "active", "title_prefix": "Task", "rule_id": "TYPE-03",
     "recommended_template": "task-work"},
    {"id": "bug", "status": "active", "title_prefix": "Bug", "rule_id": "TYPE-01", "recommended_template": "bug-fix"},
    {"id": "spike", "status": "active", "title_prefix": "Spike", "recommended_template": "spike-notes"},
    {"id": "epic", "status": "retired", "title_prefix": "Task"}
  ],
  "components": [{"id": "web"}, {"id": "api"}, {"id": "core"}],
  "quality_attributes": [{"id": "security"}, {"id": "reliability"}],
  "priorities": ["p1", "p2", 3],
  "severities": ["major", "minor"],
  "risk_levels": ["low", "high"],
  "workflow_states": ["draft", "ready", "blocked", "done"],
  "evidence_states": ["required", "verified"]
})";

constexpr std::string_view kCommon = R"({
  "schema_version": "1.0.0",
  "issue_id": "GH-12",
  "taxonomy_version": "1.0.0",
  "title": "[Task] api: retry the upload",
  "classification": {"type": "task", "primary_component": "api", "components": ["api", "web"],
                     "quality_attributes": ["security"], "rule_id": "TYPE-03"},
  "planning": {"priority": "p1", "severity": "major", "risk_level": "low", "release_path": "normal"},
  "scope": {"include": ["the upload client"], "exclude": []},
  "acceptance_criteria": ["uploads retry three times", "the retry is logged"],
  "workflow": {"state": "draft", "owner": "agent::AB12", "blocked_reason": null},
  "evidence": {"state": "required"},
  "governance": {"change_control": false}
})";

// Takes the place of the plain strings in the 1.0.0 text: the same statements, now as objects with
// ids.
constexpr std::string_view kCriteria = R"([
  {"id": "AC-1", "statement": "uploads retry three times"},
  {"id": "AC-2", "statement": "the retry is logged"}
])";
constexpr std::string_view kRelations =
    R"({"parent": null, "depends_on": ["#3"], "blocks": ["GH-20"], "related": ["!7"]})";
constexpr std::string_view kGovernance = R"({"change_control": false,
  "human_decisions": [{"decision": "ship behind a flag", "owner": "lead", "state": "pending"}]})";
constexpr std::string_view kMetadata = R"({
  "semantic_revision": "r1", "status": "candidate", "predecessor_revision": null, "revision_kind": "baseline",
  "source_provenance": ["issue brief"],
  "stale_bindings": [{"binding": "evidence of the old run", "disposition": "stale", "basis": "rerun needed"}],
  "execution_authority_inherited": false, "content_binding": null
})";

// The value with the edit made at `path` below it; a step that names nothing there fails the test.
JV edited(const JV& value, std::string_view path, const std::optional<std::string>& json) {
  // Takes one step off the path: governance/human_decisions/0/state gives the head governance and
  // the rest human_decisions/0/state. A path without a slash is the last step, where the edit is
  // made.
  const std::size_t slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  const bool last = slash == std::string_view::npos;
  const std::string_view rest = last ? std::string_view() : path.substr(slash + 1);
  if (const JArray* array = value.array()) {
    // Starts out of range, because from_chars leaves the index alone when the step does not begin
    // with a number. An index equal to the size is refused too, so an edit cannot append to an
    // array.
    std::size_t index = array->size();
    std::from_chars(head.data(), head.data() + head.size(), index);
    EXPECT_LT(index, array->size()) << path;
    // EXPECT_LT records the failure and goes on, so this return is what keeps the accesses below
    // in bounds.
    if (index >= array->size()) return value;
    JArray out = *array;
    if (!last)
      out[index] = edited(out[index], rest, json);
    else if (json)
      out[index] = parseJSON(*json);
    else
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(index));
    return JV(std::move(out));
  }
  const JObject* object = value.object();
  EXPECT_NE(object, nullptr) << path;
  if (object == nullptr) return value;
  JObject out;
  if (last && !json) {
    for (const JMember& member : object->members()) {
      if (member.key != head) out.set(member.key, member.value);
    }
    return JV(std::move(out));
  }
  out = *object;
  if (last) {
    out.set(std::string(head), parseJSON(*json));
  } else {
    const JV* inner = (*object)[head];
    EXPECT_NE(inner, nullptr) << path;
    if (inner != nullptr) out.set(std::string(head), edited(*inner, rest, json));
  }
  return JV(std::move(out));
}

}  // namespace

std::string_view taxonomyText() { return kTaxonomy; }

JV parseJSON(std::string_view text) {
  auto value = JSONV::decode(text);
  // The streamed message is evaluated only on failure, which is when value.error() may be read.
  EXPECT_TRUE(value) << text << ": " << value.error().description;
  return value ? std::move(*value) : JV();
}

JV changed(const JV& value, const Change& change) { return edited(value, change.path, change.json); }

// Versions build up: 1.0.0 is the common text, 1.1.0 adds the profile and relations and replaces
// the criteria and governance, and 1.2.0 adds the metadata.
JV baselineContract(std::string_view version) {
  JV contract = parseJSON(kCommon);
  JObject& object = *contract.object();
  object.set("schema_version", JV(version));
  if (version == "1.0.0") return contract;
  object.set("template_profile", JV("task-work"));
  object.set("acceptance_criteria", parseJSON(kCriteria));
  object.set("relations", parseJSON(kRelations));
  object.set("governance", parseJSON(kGovernance));
  if (version == "1.1.0") return contract;
  object.set("contract_metadata", parseJSON(kMetadata));
  if (version == "1.3.0") {
    // Replaces the whole contract, so `object` must not be used past this point. The pending
    // decision becomes approved, which besides schema_version is the one difference from 1.2.0.
    contract = changed(contract, {"governance/human_decisions/0/state", "\"approved\""});
  }
  return contract;
}

IssueCheckSources taxonomySources(std::optional<std::string> taxonomy) {
  std::map<std::string, std::string, std::less<>> files;
  // Asks memorySources for its taxonomy path, so the path is written in one place. Without a text
  // the file is absent and reading it gives nullopt.
  if (taxonomy) files.emplace(memorySources({}).taxonomy, std::move(*taxonomy));
  return memorySources(std::move(files));
}

}  // namespace quv::workflow::testing
