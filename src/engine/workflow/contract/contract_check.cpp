/*
 * Runs a contract through the stages one after another, where an empty StageOutcome means go on
 * and anything else is returned at once. Two early results steer the later stages: presence
 * settles the version, which selects the criteria rule and the extra sections, and registries
 * turns the taxonomy into id sets that classification and title look things up in. Classification
 * in turn leaves the matched type entry for title and checkV11. That entry lies inside the
 * registries, so the stages must keep this order and share the locals of checkContract.
 */
#include "engine/workflow/contract/contract_check.h"

#include <algorithm>
#include <array>

#include "engine/workflow/contract/contract_check_stages.h"
#include "engine/workflow/contract/contract_metadata.h"
#include "engine/workflow/contract/contract_v11.h"
#include "engine/workflow/contract/fixed.h"
#include "engine/workflow/contract/issue_check_lists.h"
#include "engine/workflow/json/jsonv_python.h"

namespace quv::workflow::IssueCheck {
namespace {

// The versions whose contracts carry the sections of version 1.1, and those that also carry metadata.
constexpr std::array<std::string_view, 3> kSectionVersions = {"1.1.0", "1.2.0", "1.3.0"};
constexpr std::array<std::string_view, 2> kMetadataVersions = {"1.2.0", "1.3.0"};
constexpr std::array<std::string_view, 2> kSectionMembers = {"template_profile", "relations"};

bool within(std::span<const std::string_view> versions, std::string_view version) {
  return std::ranges::find(versions, version) != versions.end();
}

// Reports the absent members together in one code, with a comma before each name but the first: if
// only relations is absent, the code is "missing_required:relations".
StageOutcome missingRequired(const JObject& contract, std::span<const std::string_view> required) {
  const std::vector<std::string> missing = sortedMissing(contract, required);
  if (missing.empty()) return std::nullopt;
  std::string code = "missing_required:";
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (i > 0) code += ',';
    code += missing[i];
  }
  return stop(std::move(code));
}

}  // namespace

namespace stages {

StageOutcome presence(const JObject& contract, const WorkflowTaxonomy& taxonomy, std::string& version) {
  if (auto failed = missingRequired(contract, Fixed::requiredTop)) return failed;
  const JV& declared = memberOrNull(contract, "schema_version");
  if (!isOneOf(declared, Fixed::supportedSchemaVersions)) return stop("unsupported_schema_version");
  // The check above has just matched the value against a list of texts, so there is a string to
  // dereference.
  version = *declared.string();
  if (within(kSectionVersions, version)) {
    if (auto failed = missingRequired(contract, kSectionMembers)) return failed;
  }
  // Runs after the section members, so a 1.2.0 contract without relations and without
  // contract_metadata is reported for relations alone.
  if (within(kMetadataVersions, version) && !contract.has("contract_metadata")) {
    return stop("missing_required:contract_metadata");
  }
  const JV& stated = memberOrNull(contract, "taxonomy_version");
  // A contract may leave its taxonomy version out or null. Once it states one, a taxonomy that has
  // none reads as null here and counts as a mismatch.
  if (!stated.isNull() && !JSONV::equal(stated, memberOrNull(taxonomy.document, "taxonomy_version"))) {
    return stop("taxonomy_version_mismatch");
  }
  return std::nullopt;
}

// `out` is assigned only after both lists and the issue types have passed, so a failed call leaves
// it untouched.
StageOutcome registries(const WorkflowTaxonomy& taxonomy, Registries& out) {
  auto [types, typesError] = taxonomy.activeIssueTypes();
  if (!typesError.empty()) return stop(std::move(typesError));
  const JArray* components = taxonomy.list("components");
  const bool componentsGiven = components != nullptr && !components->empty();
  if (taxonomy.list("quality_attributes") == nullptr) {
    // When both lists are unusable, components takes the blame; quality_attributes is named only
    // if components is a non-empty list. An empty quality_attributes list gets past this test, an
    // empty components list does not.
    return stop(componentsGiven ? "invalid_taxonomy:quality_attributes" : "invalid_taxonomy:components");
  }
  if (!componentsGiven) return stop("invalid_taxonomy:components");
  auto [componentIDs, componentsError] = taxonomy.ids("components");
  if (!componentsError.empty()) return stop(std::move(componentsError));
  auto [qualityIDs, qualityError] = taxonomy.ids("quality_attributes");
  if (!qualityError.empty()) return stop(std::move(qualityError));
  out = {std::move(types), std::move(componentIDs), std::move(qualityIDs)};
  return std::nullopt;
}

}  // namespace stages

StageOutcome checkContract(const JObject& contract, const WorkflowTaxonomy& taxonomy,
                           std::optional<std::string_view> session) {
  std::string version;
  if (auto failed = stages::presence(contract, taxonomy, version)) return failed;
  stages::Registries registries;
  if (auto failed = stages::registries(taxonomy, registries)) return failed;
  stages::Classified classified;
  // Fills `classified`, which title and checkV11 read, so it has to succeed before either of them
  // runs.
  if (auto failed = stages::classification(contract, taxonomy, registries, classified)) return failed;
  if (auto failed = stages::title(contract, registries, classified)) return failed;
  if (auto failed = stages::planningScopeAndCriteria(contract, taxonomy, version)) return failed;
  if (auto failed = stages::workflow(contract, taxonomy, session)) return failed;
  if (auto failed = stages::evidenceAndGovernance(contract, taxonomy)) return failed;
  if (within(kSectionVersions, version)) {
    std::optional<std::span<const std::string_view>> decisionStates;
    // Only 1.3.0 hands over a list of decision states; 1.1.0 and 1.2.0 leave the optional empty.
    if (version == "1.3.0") decisionStates = Fixed::decisionStatesV130;
    // typeEntry can be dereferenced because a successful classification has set it.
    if (auto failed = checkV11(contract, *classified.typeEntry, classified.type, decisionStates)) return failed;
  }
  // Version 1.0.0 skips this block and the one above, 1.1.0 skips only this one, and 1.2.0 and
  // 1.3.0 go through both.
  if (within(kMetadataVersions, version)) return checkContractMetadata(contract);
  return std::nullopt;
}

}  // namespace quv::workflow::IssueCheck
