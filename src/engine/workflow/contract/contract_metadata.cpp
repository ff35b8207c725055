/*
 * Checks the contract_metadata section: its revision lineage, its list of stale bindings, the
 * denial of inherited authority and the optional content binding. checkContractMetadata takes the
 * section out of the contract and passes it to the helpers in a fixed order, returning the first
 * failure. Lineage and content binding rely on whole-text regex matches, where an error of the
 * regex is reported apart from a text that does not match.
 */
#include "engine/workflow/contract/contract_metadata.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/workflow/contract/fixed.h"
#include "engine/workflow/contract/stale_binding_category.h"

namespace quv::workflow::IssueCheck {
namespace {

constexpr std::array<std::string_view, 2> kContractStatuses = {"candidate", "effective"};

// "r" and a number; nothing when it is, else the code, or the regex kit's error.
StageOutcome revision(const JV& value, std::string_view code) {
  // Anything but a string gets the caller's code, the same as a text that does not match, so the
  // two revision members share this check and still report different codes.
  const std::string* text = value.string();
  if (text == nullptr) return stop(std::string(code));
  const auto matched = Fixed::matchWhole(Fixed::semanticRevision(), *text);
  if (!matched) return regexFailure(matched.error());
  return *matched ? std::nullopt : stop(std::string(code));
}

std::string revisionKindHint() {
  return allowedHint(Fixed::revisionKinds) +
         " — 새 Issue(r1)는 \"baseline\", 게시된 Issue를 고치거나 완료 정리(workflow.state done)하는 다음 개정은 "
         "\"amendment\"";
}

// The order matters: once semantic_revision has passed, the later steps may take it to be a
// string.
StageOutcome lineage(const JObject& metadata) {
  if (auto failed = revision(memberOrNull(metadata, "semantic_revision"), "invalid_semantic_revision")) return failed;
  if (!isOneOf(memberOrNull(metadata, "status"), kContractStatuses)) return stop("invalid_contract_status");
  const JV& predecessor = memberOrNull(metadata, "predecessor_revision");
  if (!predecessor.isNull()) {
    if (auto failed = revision(predecessor, "invalid_predecessor_revision")) return failed;
  }
  // The first revision and a null predecessor go together. "r1" with predecessor "r1" stops, "r2"
  // with none stops, and "r2" with predecessor "r1" goes on.
  const bool first = *memberOrNull(metadata, "semantic_revision").string() == "r1";
  if (first && !predecessor.isNull()) return stop("r1_requires_null_predecessor");
  if (!first && predecessor.isNull()) return stop("later_revision_requires_predecessor");
  if (!isOneOf(memberOrNull(metadata, "revision_kind"), Fixed::revisionKinds)) {
    return stop("invalid_revision_kind", revisionKindHint());
  }
  const JArray* provenance = memberOrNull(metadata, "source_provenance").array();
  const auto nonEmptyText = [](const JV& item) { return item.string() != nullptr && !item.string()->empty(); };
  // The empty list needs its own test, because all_of is true when there is nothing to look at.
  if (provenance == nullptr || provenance->empty() || !std::ranges::all_of(*provenance, nonEmptyText)) {
    return stop("invalid_source_provenance");
  }
  return std::nullopt;
}

// The member may be absent and the list may be empty, but an explicit null is no list and is
// refused.
StageOutcome staleBindings(const JObject& metadata) {
  const JV* bindings = metadata["stale_bindings"];
  if (bindings == nullptr) return std::nullopt;
  const JArray* entries = bindings->array();
  if (entries == nullptr) return stop("invalid_stale_bindings");
  for (const JV& item : *entries) {
    const JObject* entry = item.object();
    if (entry == nullptr) return stop("invalid_stale_binding_entry");
    if (!hasNonEmptyString(*entry, "binding")) return stop("invalid_stale_binding_name");
    const JV& disposition = memberOrNull(*entry, "disposition");
    if (!isOneOf(disposition, Fixed::staleDispositions)) return stop("invalid_stale_binding_disposition");
    if (!hasNonEmptyString(*entry, "basis")) return stop("invalid_stale_binding_basis");
    // The category is worked out from the disposition and the binding's name together, so both
    // must have passed their own checks before this call, which dereferences the name.
    if (!staleBindingCategory(disposition, *memberOrNull(*entry, "binding").string()).known) {
      return stop("unknown_stale_binding_category");
    }
  }
  return std::nullopt;
}

}  // namespace

StageOutcome checkContractMetadata(const JObject& contract) {
  const JObject* metadata = memberOrNull(contract, "contract_metadata").object();
  if (metadata == nullptr) return stop("contract_metadata_required");
  // Looks only at whether a field is there, so a forbidden name is refused whatever its value, and
  // before any other metadata fault is reported.
  if (std::ranges::any_of(Fixed::forbiddenLineageFields, [&](std::string_view name) { return metadata->has(name); })) {
    return stop("authority_fields_forbidden_in_lineage");
  }
  if (auto failed = lineage(*metadata)) return failed;
  if (auto failed = staleBindings(*metadata)) return failed;
  // The member has to be written out as false; left out, it reads as null and stops here.
  if (memberOrNull(*metadata, "execution_authority_inherited") != JV(false)) {
    return stop("execution_authority_inherited_must_be_false");
  }
  const JV& binding = memberOrNull(*metadata, "content_binding");
  // Absent and null both mean that there is no binding, and the check ends with a pass. A binding
  // that is given must match the pattern as a whole.
  if (binding.isNull()) return std::nullopt;
  const std::string* text = binding.string();
  if (text == nullptr) return stop("invalid_content_binding");
  const auto matched = Fixed::matchWhole(Fixed::contentBinding(), *text);
  if (!matched) return regexFailure(matched.error());
  return *matched ? std::nullopt : stop("invalid_content_binding");
}

}  // namespace quv::workflow::IssueCheck
