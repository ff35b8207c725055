// WorkflowTaxonomy: the project's registry document (issue types, components, quality attributes, planning
// values, workflow and evidence states) as the contract check reads and validates it. Every failure is a
// finding code in the returned error text, empty on success.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/workflow/json/jv.h"

namespace quv::workflow {

struct WorkflowTaxonomy {
  using IDSet = std::set<std::string, std::less<>>;

  // The validated issue-type registry.
  struct IssueTypes {
    std::map<std::string, JObject, std::less<>> types;        // active type id -> its whole entry
    std::map<std::string, std::string, std::less<>> prefixes;  // title prefix -> type id
    friend bool operator==(const IssueTypes&, const IssueTypes&) = default;
  };

  JObject document;

  // The active entries of "issue_types" (status exactly "active"), each with a string id and a non-empty
  // title prefix, both unique among them; inactive entries are only checked to be objects. On failure both
  // maps are empty and the text is "invalid_taxonomy:issue_types", "active_issue_types_required",
  // "duplicate_registry_id:issue_types", "invalid_title_prefix:" + id or "duplicate_title_prefix:" + prefix.
  std::pair<IssueTypes, std::string> activeIssueTypes() const;
  // The array under `key`, or nullptr when there is none or it is no array.
  const JArray* list(std::string_view key) const;
  // The ids of the registry under `key` (absent or no array: none, without error): every item an object
  // with a non-empty string "id" ("invalid_registry_id:" + key), checked for all items before any id is
  // looked at twice ("duplicate_registry_id:" + key).
  std::pair<IDSet, std::string> ids(std::string_view key) const;
  // The string ids of the object items under `key` in document order, others passed over unchecked.
  std::vector<std::string> orderedIDs(std::string_view key) const;
};

}  // namespace quv::workflow
