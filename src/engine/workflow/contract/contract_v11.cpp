/*
 * Runs four steps over one contract, from template profile to human decisions, and hands back the
 * first failure, so a later section is judged only when the ones before it pass. A step returns
 * nothing to let the next one run, a Stop when the contract is at fault, and a blocked failure
 * when the taxonomy or the regex kit keeps it from deciding. The relation step collects one key
 * set for each list and then compares the sets with each other and with the parent.
 */
#include "engine/workflow/contract/contract_v11.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/workflow/contract/fixed.h"
#include "engine/workflow/contract/workflow_ids.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/jsonv_python.h"

namespace quv::workflow::IssueCheck {
namespace {

// All four must be present as keys, though the parent may hold null.
constexpr std::array<std::string_view, 4> kRelationMembers = {"parent", "depends_on", "blocks", "related"};
// The order is relied on in relations, where the key sets filled by index are unpacked by
// position.
constexpr std::array<std::string_view, 3> kRelationLists = {"depends_on", "blocks", "related"};
constexpr std::size_t kShortestStatement = 5;  // Unicode scalars

// The issues one relation list names, by key: two references to one issue (GH-12, #12, 12) share a key.
using IssueKeys = std::unordered_set<std::string>;

StageOutcome templateProfile(const JObject& contract, const JObject& typeEntry, std::string_view typeName,
                             std::string& recommended) {
  const std::string* named = memberOrNull(typeEntry, "recommended_template").string();
  // The type entry is judged before the contract is looked at, because without a recommended
  // template there is nothing to compare the profile with; that is a fault of the rules and so
  // blocks.
  if (named == nullptr || named->empty()) {
    return StageFailure(BlockedData{"rules_unavailable:recommended_template:" + std::string(typeName),
                                    "taxonomy issue type has no recommended_template"});
  }
  recommended = *named;
  const std::string* profile = memberOrNull(contract, "template_profile").string();
  // An absent profile, one that is not a string and one with another name all end in the same
  // code, which names the template wanted. The comparison is exact, including case.
  if (profile == nullptr || *profile != recommended) {
    return stop("template_profile_mismatch:" + recommended,
                "template_profile에 " + JSchema::goQuote(recommended) + "를 넣는다");
  }
  return std::nullopt;
}

StageOutcome criteria(const JObject& contract) {
  const JArray* list = memberOrNull(contract, "acceptance_criteria").array();
  if (list == nullptr || list->empty()) return stop("acceptance_criteria_required");
  // These views point into the contract's own strings, which stay in place because the contract is
  // const for the whole call.
  std::vector<std::string_view> ids;
  ids.reserve(list->size());
  for (const JV& item : *list) {
    const JObject* criterion = item.object();
    if (criterion == nullptr) return stop("invalid_acceptance_criterion");
    const std::string* id = memberOrNull(*criterion, "id").string();
    if (id == nullptr) return stop("invalid_acceptance_criterion_id");
    const auto matched = Fixed::matchWhole(Fixed::criterionID(), *id);
    // A match cut off by the time limit says nothing about the id, so it blocks the run and is not
    // reported as an invalid id.
    if (!matched) return regexFailure(matched.error());
    if (!*matched) return stop("invalid_acceptance_criterion_id");
    const std::string* statement = memberOrNull(*criterion, "statement").string();
    // The length is taken in scalars, not bytes: a statement of five Hangul syllables is 15 bytes
    // long but has length 5 and passes, while "done" has length 4 and is refused.
    if (statement == nullptr || JSONV::len(*statement) < kShortestStatement) {
      return stop("invalid_acceptance_criterion_statement");
    }
    ids.push_back(*id);
  }
  // Duplicates are sought only after every criterion has passed its own checks, so a malformed
  // item is reported first wherever it stands: AC-1, AC-1, AC-0 gives the invalid id code for
  // AC-0, not the duplicate code.
  std::unordered_set<std::string_view> seen;
  for (std::string_view id : ids) {
    if (!seen.insert(id).second) return stop("duplicate_acceptance_criterion_id");
  }
  return std::nullopt;
}

// Whether two values name the same issue: strings by their issue keys, anything else as equal JSON values.
bool sameIssue(const JV& a, const JV& b) {
  const std::string* left = a.string();
  const std::string* right = b.string();
  if (left != nullptr && right != nullptr) return WorkflowIDs::issueKey(*left) == WorkflowIDs::issueKey(*right);
  // Relation items and a non-null parent are known to be strings by the time they get here, so
  // this line decides the cases where issue_id is absent or not a string; a string equals neither,
  // and no self relation is found.
  return JSONV::equal(a, b);
}

bool sharesAnIssue(const IssueKeys& a, const IssueKeys& b) {
  // Walking the smaller set and looking up in the larger gives the same answer with fewer lookups.
  const IssueKeys& small = a.size() <= b.size() ? a : b;
  const IssueKeys& large = a.size() <= b.size() ? b : a;
  return std::ranges::any_of(small, [&](const std::string& key) { return large.contains(key); });
}

// One relation list: every item a non-empty string, no issue twice, never the issue itself.
StageOutcome relationList(const JObject& relations, std::string_view name, const JV& issue, IssueKeys& keys) {
  const JArray* list = memberOrNull(relations, name).array();
  if (list == nullptr) return stop("invalid_relation_list:" + std::string(name));
  // Three passes fix which fault is named: a bad item anywhere in the list comes before a
  // duplicate, and a duplicate before a self relation. The first pass also lets the second
  // dereference each string without testing it again.
  for (const JV& item : *list) {
    const std::string* text = item.string();
    if (text == nullptr || text->empty()) return stop("invalid_relation_id:" + std::string(name));
  }
  for (const JV& item : *list) {
    // The set filled here is kept by the caller for the comparisons between lists, so it must hold
    // the key and not the text as written.
    if (!keys.insert(WorkflowIDs::issueKey(*item.string())).second) {
      return stop("duplicate_relation:" + std::string(name));
    }
  }
  for (const JV& item : *list) {
    if (sameIssue(item, issue)) return stop("self_relation:" + std::string(name));
  }
  return std::nullopt;
}

StageOutcome relations(const JObject& contract) {
  const JObject* relations = memberOrNull(contract, "relations").object();
  if (relations == nullptr) return stop("relations_required");
  // Only presence counts here: a null parent is accepted, while a list member holding null gets
  // past this line and is stopped in relationList as an invalid list.
  if (!std::ranges::all_of(kRelationMembers, [&](std::string_view name) { return relations->has(name); })) {
    return stop("relation_fields_required");
  }
  const JV& issue = memberOrNull(contract, "issue_id");
  const JV& parent = memberOrNull(*relations, "parent");
  if (!parent.isNull() && parent.string() == nullptr) return stop("invalid_parent_relation");
  if (!parent.isNull() && sameIssue(parent, issue)) return stop("self_relation:parent");

  std::array<IssueKeys, kRelationLists.size()> keys;  // depends_on, blocks, related
  for (std::size_t i = 0; i < kRelationLists.size(); ++i) {
    if (auto failed = relationList(*relations, kRelationLists[i], issue, keys[i])) return failed;
  }
  const auto& [dependsOn, blocks, related] = keys;
  // Keys make the comparison independent of spelling: #12 under depends_on and GH-12 under blocks
  // are one issue, which cannot be on both sides of this one.
  if (sharesAnIssue(dependsOn, blocks)) return stop("contradictory_dependency_relation");
  if (sharesAnIssue(related, dependsOn) || sharesAnIssue(related, blocks)) {
    return stop("related_conflicts_with_dependency");
  }
  // A null parent skips these checks, as it names no issue that could clash with a list.
  if (const std::string* named = parent.string()) {
    const std::string key = WorkflowIDs::issueKey(*named);
    if (dependsOn.contains(key) || blocks.contains(key)) return stop("parent_conflicts_with_dependency");
    if (related.contains(key)) return stop("parent_conflicts_with_related");
  }
  return std::nullopt;
}

StageOutcome humanDecisions(const JObject& contract, std::optional<std::span<const std::string_view>> states) {
  const JObject* governance = memberOrNull(contract, "governance").object();
  if (governance == nullptr) return stop("invalid_governance");
  const JArray* decisions = memberOrNull(*governance, "human_decisions").array();
  if (decisions == nullptr) return stop("invalid_human_decisions");
  // An empty list passes, since a contract may have no decisions to name; the member itself must
  // still be an array.
  for (const JV& item : *decisions) {
    const JObject* decision = item.object();
    if (decision == nullptr) return stop("invalid_human_decision");
    if (!hasNonEmptyString(*decision, "decision")) return stop("human_decision_name_required");
    if (!hasNonEmptyString(*decision, "owner")) return stop("human_decision_owner_required");
    const JV& state = memberOrNull(*decision, "state");
    // A given set replaces the "pending" rule altogether, so "pending" is then accepted only if
    // the set contains it.
    if (states) {
      if (!isOneOf(state, *states)) return stop("human_decision_state_outside_allowed_set");
    } else if (!JSONV::equal(state, JV("pending"))) {
      return stop("human_decision_must_be_pending");
    }
  }
  return std::nullopt;
}

}  // namespace

StageOutcome checkV11(const JObject& contract, const JObject& typeEntry, std::string_view typeName,
                      std::optional<std::span<const std::string_view>> decisionStates) {
  std::string recommended;
  if (auto failed = templateProfile(contract, typeEntry, typeName, recommended)) return failed;
  if (auto failed = criteria(contract)) return failed;
  if (auto failed = relations(contract)) return failed;
  return humanDecisions(contract, decisionStates);
}

}  // namespace quv::workflow::IssueCheck
