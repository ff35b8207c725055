/*
 * Decides whether an edited contract may replace the one in force by comparing revisions first and
 * content second. The lifecycle fields are stripped from both sides before the content comparison,
 * so moving an issue between states needs no new revision.
 */
#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/lifecycle/lifecycle_states.h"
#include "engine/workflow/lifecycle/revision_rules.h"

namespace quv::workflow::Lifecycle {
namespace {

constexpr std::string_view kBump = "same_revision_content_mutation_requires_semantic_revision_bump";

}  // namespace

JObject withoutLifecycle(const JObject& contract) {
  JObject copy = contract;
  JObject workflow;
  if (const JObject* given = member(contract, "workflow").object()) {
    for (const JMember& m : given->members()) {
      // These two keys change with lifecycle steps, so keeping them would turn each such step into
      // a content change.
      if (m.key == "state" || m.key == "blocked_reason") continue;
      workflow.set(m.key, m.value);
    }
  }
  copy.set("workflow", JV(std::move(workflow)));
  return copy;
}

Violations authorizeRevision(const JObject& candidate, const std::optional<JObject>& current,
                             const JV& currentRevision) {
  const JV& meta = member(candidate, "contract_metadata");
  const JV& semantic = member(meta, "semantic_revision");
  const JV& predecessor = member(meta, "predecessor_revision");
  if (JSONV::equal(semantic, currentRevision)) {
    if (!current) return {std::string(kBump)};
    const bool same = JSONV::equal(JV(withoutLifecycle(*current)), JV(withoutLifecycle(candidate)));
    return same ? Violations{} : Violations{std::string(kBump)};
  }
  // With "r1" in force, a candidate "r2" naming predecessor "r1" passes, while one naming "r0" is
  // stale.
  if (JSONV::equal(predecessor, currentRevision)) return {};
  return {"stale_contract"};
}

}  // namespace quv::workflow::Lifecycle
