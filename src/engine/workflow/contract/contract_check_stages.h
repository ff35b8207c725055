// The stages of checkContract, each over one part of the contract, in the order checkContract runs them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/workflow/contract/contract_reading.h"
#include "engine/workflow/contract/workflow_taxonomy.h"

namespace quv::workflow::IssueCheck::stages {

// The taxonomy's registries, once they have validated.
struct Registries {
  WorkflowTaxonomy::IssueTypes types;
  WorkflowTaxonomy::IDSet components;
  WorkflowTaxonomy::IDSet qualityAttributes;
};

// What the classification settled, for the title and the version sections.
struct Classified {
  const JObject* typeEntry = nullptr;  // the active type's whole entry, within Registries::types
  std::string type;                    // its id
  std::string primaryComponent;
};

// The required members and the version; `version` is set once it is known to be supported.
StageOutcome presence(const JObject& contract, const WorkflowTaxonomy& taxonomy, std::string& version);
StageOutcome registries(const WorkflowTaxonomy& taxonomy, Registries& out);
StageOutcome classification(const JObject& contract, const WorkflowTaxonomy& taxonomy, const Registries& registries,
                            Classified& out);
StageOutcome title(const JObject& contract, const Registries& registries, const Classified& classified);
StageOutcome planningScopeAndCriteria(const JObject& contract, const WorkflowTaxonomy& taxonomy,
                                      std::string_view version);
StageOutcome workflow(const JObject& contract, const WorkflowTaxonomy& taxonomy,
                      std::optional<std::string_view> session);
StageOutcome evidenceAndGovernance(const JObject& contract, const WorkflowTaxonomy& taxonomy);

}  // namespace quv::workflow::IssueCheck::stages
