// Planning, scope and criteria, workflow, evidence and governance: the sections every contract version has.
#include <array>
#include <utility>

#include "engine/workflow/contract/contract_check_stages.h"
#include "engine/workflow/contract/fixed.h"
#include "engine/workflow/contract/workflow_ids.h"
#include "engine/workflow/json/jsonv_python.h"

namespace quv::workflow::IssueCheck::stages {
namespace {

// Each planning member with the taxonomy registry that must hold it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kPlanningRegistries = {{
    {"priority", "priorities"},
    {"severity", "severities"},
    {"risk_level", "risk_levels"},
}};
constexpr std::array<std::string_view, 2> kUrgentReleasePaths = {"hotfix", "emergency"};
constexpr std::size_t kShortestCriterion = 5;  // code points, for the plain-text criteria of 1.0.0

// Whether the taxonomy's list under `key` (none when absent or no list) holds the value.
bool listHolds(const WorkflowTaxonomy& taxonomy, std::string_view key, const JV& value) {
  const JArray* list = taxonomy.list(key);
  return list != nullptr && JSONV::contains(*list, value);
}

// Gives null for both a value that is no list and an empty list, so callers have a single pointer
// to test.
const JArray* nonEmptyArray(const JV& value) {
  const JArray* array = value.array();
  return array != nullptr && !array->empty() ? array : nullptr;
}

}  // namespace

StageOutcome planningScopeAndCriteria(const JObject& contract, const WorkflowTaxonomy& taxonomy,
                                      std::string_view version) {
  const JObject* planning = memberOrNull(contract, "planning").object();
  if (planning == nullptr) return stop("invalid_planning");
  // The table's order decides which fault is reported first, and the member's name becomes part of
  // the code: an unlisted severity gives "invalid_severity:" and the value, provided that priority
  // has passed.
  for (const auto& [member, registry] : kPlanningRegistries) {
    // A missing member is looked up as null, so it passes only if the taxonomy's list itself
    // contains null.
    const JV& value = memberOrNull(*planning, member);
    if (!listHolds(taxonomy, registry, value)) {
      return stop("invalid_" + std::string(member) + ":" + valueText(value));
    }
  }
  // Leaving release_path out is allowed, but once the member is there its value is checked, even
  // if that value is null.
  if (const JV* releasePath = (*planning)["release_path"];
      releasePath != nullptr && !isOneOf(*releasePath, Fixed::releasePaths)) {
    return stop("invalid_release_path");
  }

  const JObject* scope = memberOrNull(contract, "scope").object();
  if (scope == nullptr) return stop("invalid_scope");
  if (nonEmptyArray(memberOrNull(*scope, "include")) == nullptr) return stop("scope_include_required");
  // Unlike include, exclude may be empty, but it must be written as a list.
  if (memberOrNull(*scope, "exclude").array() == nullptr) return stop("scope_exclude_required");
  const JArray* criteria = nonEmptyArray(memberOrNull(contract, "acceptance_criteria"));
  if (criteria == nullptr) return stop("acceptance_criteria_required");
  // In other versions this stage asks only for a non-empty list and does not look at the items.
  if (version == "1.0.0") {
    for (const JV& criterion : *criteria) {
      const std::string* text = criterion.string();
      // Counting code points matters for Korean text: "가나다라" takes 12 bytes in UTF-8 but is 4 code
      // points long, so it is too short.
      if (text == nullptr || JSONV::len(*text) < kShortestCriterion) return stop("invalid_acceptance_criterion");
    }
  }
  return std::nullopt;
}

StageOutcome workflow(const JObject& contract, const WorkflowTaxonomy& taxonomy,
                      std::optional<std::string_view> session) {
  const JObject* flow = memberOrNull(contract, "workflow").object();
  if (flow == nullptr) return stop("invalid_workflow");
  const JV& state = memberOrNull(*flow, "state");
  if (!listHolds(taxonomy, "workflow_states", state)) return stop("invalid_workflow_state:" + valueText(state));
  if (!hasNonEmptyString(*flow, "owner")) return stop("workflow_owner_required");
  // The dereference relies on the hasNonEmptyString check just above.
  const std::string& owner = *memberOrNull(*flow, "owner").string();
  // The form is checked only for owners that begin with "agent::"; without a session, any other
  // non-empty owner passes.
  if (owner.starts_with("agent::") && !WorkflowIDs::isAgentOwner(owner)) {
    return stop("invalid_agent_execution_owner");
  }
  // With a session the owner must be exactly that agent: for session "AB12" only "agent::AB12"
  // passes, so an owner without the prefix is refused too. The session's own form is checked
  // first, because the expected owner is built from it.
  if (session) {
    if (!WorkflowIDs::isUpperAlnum4(*session)) return stop("invalid_current_session_agent_id");
    const std::string expected = "agent::" + std::string(*session);
    if (owner != expected) return stop("current_session_owner_mismatch:" + expected);
  }
  const std::string* stateText = state.string();
  // The state is known to be in the taxonomy's list but not to be a string, hence the null test.
  // Only "blocked" asks for a reason.
  if (stateText != nullptr && *stateText == "blocked" && !hasNonEmptyString(*flow, "blocked_reason")) {
    return stop("blocked_reason_required");
  }
  return std::nullopt;
}

// Reads planning a second time, because governance depends on the release path chosen there.
StageOutcome evidenceAndGovernance(const JObject& contract, const WorkflowTaxonomy& taxonomy) {
  const JObject* evidence = memberOrNull(contract, "evidence").object();
  if (evidence == nullptr) return stop("invalid_evidence");
  const JV& state = memberOrNull(*evidence, "state");
  if (!listHolds(taxonomy, "evidence_states", state)) return stop("invalid_evidence_state:" + valueText(state));
  const JObject* governance = memberOrNull(contract, "governance").object();
  if (governance == nullptr) return stop("invalid_governance");
  // The release path as written: an absent one is normal and needs no change control.
  const JObject* planning = memberOrNull(contract, "planning").object();
  // A "hotfix" path with no change_control stops here, since the absent member reads as null and
  // not as true. Other release paths put no demand on change_control.
  if (planning != nullptr && isOneOf(memberOrNull(*planning, "release_path"), kUrgentReleasePaths) &&
      memberOrNull(*governance, "change_control") != JV(true)) {
    return stop("change_control_required_for_urgent_release");
  }
  return std::nullopt;
}

}  // namespace quv::workflow::IssueCheck::stages
