/*
 * Reads registries out of the taxonomy document and checks their ids and title prefixes. Lookups
 * return null for absent or wrongly typed members, and the validating methods turn that into an
 * error code where the member is required. They return at the first error, so the order of the
 * passes decides which code is reported.
 */
#include "engine/workflow/contract/workflow_taxonomy.h"

namespace quv::workflow {
namespace {

constexpr std::string_view kIssueTypes = "issue_types";
constexpr std::string_view kInvalidIssueTypes = "invalid_taxonomy:issue_types";

const std::string* stringMember(const JObject& object, std::string_view key) {
  const JV* value = object[key];
  return value == nullptr ? nullptr : value->string();
}

bool isActive(const JObject& entry) {
  const std::string* status = stringMember(entry, "status");
  return status != nullptr && *status == "active";
}

}  // namespace

std::pair<WorkflowTaxonomy::IssueTypes, std::string> WorkflowTaxonomy::activeIssueTypes() const {
  // Failures return fresh empty maps, so entries already collected in out never reach the caller.
  const auto fail = [](std::string code) { return std::pair{IssueTypes{}, std::move(code)}; };
  const JArray* items = list(kIssueTypes);
  if (items == nullptr || items->empty()) return fail(std::string(kInvalidIssueTypes));
  // The pointers refer into document, which stays unchanged during this const method, so entries
  // are copied only once they go into the map.
  std::vector<const JObject*> active;
  for (const JV& item : *items) {
    const JObject* entry = item.object();
    if (entry == nullptr) return fail(std::string(kInvalidIssueTypes));
    // Inactive entries are left out before ids and prefixes are examined, so they may share either
    // with an active one.
    if (isActive(*entry)) active.push_back(entry);
  }
  if (active.empty()) return fail("active_issue_types_required");

  IssueTypes out;
  for (const JObject* entry : active) {
    const std::string* id = stringMember(*entry, "id");
    if (id == nullptr) return fail(std::string(kInvalidIssueTypes));
    // A repeated id overwrites the earlier entry instead of failing here; the size comparison
    // after the loop detects it.
    out.types.insert_or_assign(*id, *entry);
  }
  // Two active entries with the same id leave one map entry, and 1 < 2 reports the duplicate. This
  // comes before the prefix pass, so a duplicate id wins over a bad prefix.
  if (out.types.size() < active.size()) return fail("duplicate_registry_id:" + std::string(kIssueTypes));
  for (const JObject* entry : active) {
    // The first pass has shown that each active entry has a string id, so the dereference holds.
    const std::string& id = *stringMember(*entry, "id");
    const std::string* prefix = stringMember(*entry, "title_prefix");
    if (prefix == nullptr || prefix->empty()) return fail("invalid_title_prefix:" + id);
    if (!out.prefixes.emplace(*prefix, id).second) return fail("duplicate_title_prefix:" + *prefix);
  }
  return {std::move(out), std::string()};
}

const JArray* WorkflowTaxonomy::list(std::string_view key) const {
  const JV* value = document[key];
  return value == nullptr ? nullptr : value->array();
}

std::pair<WorkflowTaxonomy::IDSet, std::string> WorkflowTaxonomy::ids(std::string_view key) const {
  const JArray* items = list(key);
  // An absent registry gives no ids and no error, unlike activeIssueTypes, which rejects it.
  if (items == nullptr) return {};
  std::vector<const std::string*> found;
  found.reserve(items->size());
  for (const JV& item : *items) {
    const JObject* entry = item.object();
    const std::string* id = entry == nullptr ? nullptr : stringMember(*entry, "id");
    if (id == nullptr || id->empty()) return {IDSet{}, "invalid_registry_id:" + std::string(key)};
    found.push_back(id);
  }
  IDSet out;
  for (const std::string* id : found) {
    if (!out.insert(*id).second) return {IDSet{}, "duplicate_registry_id:" + std::string(key)};
  }
  return {std::move(out), std::string()};
}

std::vector<std::string> WorkflowTaxonomy::orderedIDs(std::string_view key) const {
  std::vector<std::string> out;
  const JArray* items = list(key);
  if (items == nullptr) return out;
  for (const JV& item : *items) {
    const JObject* entry = item.object();
    // Duplicates and empty ids are kept, so this list can be longer than the set ids gives.
    if (const std::string* id = entry == nullptr ? nullptr : stringMember(*entry, "id")) out.push_back(*id);
  }
  return out;
}

}  // namespace quv::workflow
