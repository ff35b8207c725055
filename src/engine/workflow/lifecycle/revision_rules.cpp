#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/lifecycle/revision_rules.h"

namespace quv::workflow::Lifecycle {
namespace {

constexpr std::string_view kBump = "same_revision_content_mutation_requires_semantic_revision_bump";

const JV& memberOr(const JObject* object, std::string_view key, const JV& fallback) {
  if (object == nullptr) return fallback;
  const JV* value = (*object)[key];
  return value != nullptr ? *value : fallback;
}

}  // namespace

JObject withoutLifecycle(const JObject& contract) {
  JObject copy = contract;
  JObject workflow;
  if (const JV* given = contract["workflow"]; given != nullptr && given->object() != nullptr) {
    for (const JMember& member : given->object()->members()) {
      if (member.key == "state" || member.key == "blocked_reason") continue;
      workflow.set(member.key, member.value);
    }
  }
  copy.set("workflow", JV(std::move(workflow)));
  return copy;
}

Violations authorizeRevision(const JObject& candidate, const std::optional<JObject>& current,
                             const JV& currentRevision) {
  const JV null;
  const JV* metaValue = candidate["contract_metadata"];
  const JObject* meta = metaValue != nullptr ? metaValue->object() : nullptr;
  const JV& semantic = memberOr(meta, "semantic_revision", null);
  const JV& predecessor = memberOr(meta, "predecessor_revision", null);
  if (JSONV::equal(semantic, currentRevision)) {
    if (!current) return {std::string(kBump)};
    const bool same = JSONV::equal(JV(withoutLifecycle(*current)), JV(withoutLifecycle(candidate)));
    return same ? Violations{} : Violations{std::string(kBump)};
  }
  if (JSONV::equal(predecessor, currentRevision)) return {};
  return {"stale_contract"};
}

}  // namespace quv::workflow::Lifecycle
