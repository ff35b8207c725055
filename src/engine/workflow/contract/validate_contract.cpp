/*
 * Runs the contract check and turns each outcome into a result under one validator name. The
 * taxonomy is loaded first, then the contract's shape is tested, then checkContract judges the
 * content.
 */
#include "engine/workflow/contract/validate_contract.h"

#include <string>

#include "engine/workflow/contract/contract_check.h"
#include "engine/workflow/contract/issue_check_finding.h"
#include "engine/workflow/contract/issue_check_load.h"

namespace quv::workflow::IssueCheck {
namespace {

using Status = WorkflowCheckResult::Status;

WorkflowCheckResult result(Status status, std::string_view code, std::string_view detail) {
  return {std::string(contractValidator), status, {finding(code, detail)}};
}

}  // namespace

WorkflowCheckResult validateContract(const IssueCheckSources& sources, const JV& contract,
                                     std::optional<std::string_view> session) {
  auto taxonomy = loadObject(sources, sources.taxonomy);
  // Because this comes before the shape test, a contract that is no object is still reported as
  // blocked when the taxonomy does not load.
  if (!taxonomy) return result(Status::blocked, "taxonomy_unavailable", taxonomy.error().message);
  const JObject* object = contract.object();
  if (object == nullptr) return result(Status::failed, "contract_must_be_object", "");
  const auto failure = checkContract(*object, WorkflowTaxonomy{std::move(*taxonomy)}, session);
  if (!failure) return {std::string(contractValidator), Status::passed, {}};
  if (const Stop* stopped = std::get_if<Stop>(&*failure)) return result(Status::failed, stopped->code, stopped->hint);
  // The variant has just two alternatives and Stop is ruled out above, so this get finds its type.
  const BlockedData& blocked = std::get<BlockedData>(*failure);
  return result(Status::blocked, blocked.code, blocked.detail);
}

}  // namespace quv::workflow::IssueCheck
