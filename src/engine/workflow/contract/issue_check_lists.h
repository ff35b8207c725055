// The lists the contract check names in its finding codes: the required members an object lacks, and the
// values that are no known id, as one comma-separated text.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/contract/workflow_taxonomy.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow::IssueCheck {

// The keys of `required` that `object` does not hold (a member holding null is held), sorted by code point.
std::vector<std::string> sortedMissing(const JObject& object, std::span<const std::string_view> required);
// The unknown strings, each once and sorted, then the repr texts of the non-string values, each value once
// under Python's == (1, 1.0 and true are one) and sorted, joined with ","; empty when every value is known.
std::string unknownIDs(const JArray& values, const WorkflowTaxonomy::IDSet& known);

}  // namespace quv::workflow::IssueCheck
