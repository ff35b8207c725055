// The classification (type, components, quality attributes, rule) and the title that must agree with it.
#include <unordered_set>
#include <vector>

#include "engine/workflow/contract/contract_check_stages.h"
#include "engine/workflow/contract/fixed.h"
#include "engine/workflow/contract/issue_check_lists.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/jsonv_python.h"

namespace quv::workflow::IssueCheck::stages {
namespace {

// Whether two items of the list are equal as JSON values (1 and true are). Strings are only ever equal to
// strings, so they are looked up by their bytes; the other items are compared pairwise among themselves.
bool hasEqualItems(const JArray& items) {
  // The views point into the strings of `items`, so the list must not change while this runs.
  std::unordered_set<std::string_view> texts;
  std::vector<const JV*> others;
  for (const JV& item : items) {
    if (const std::string* text = item.string()) {
      if (!texts.insert(*text).second) return true;
      continue;
    }
    // The cost is quadratic, but only in the items that are not strings. For [1, "a", true] the
    // text goes into the set, then true is compared with 1, found equal, and the list counts as
    // having a duplicate.
    for (const JV* earlier : others) {
      if (JSONV::equal(*earlier, item)) return true;
    }
    others.push_back(&item);
  }
  return false;
}

std::vector<std::string> sortedTypeIDs(const Registries& registries) {
  std::vector<std::string> ids;
  ids.reserve(registries.types.types.size());
  for (const auto& [id, entry] : registries.types.types) ids.push_back(id);  // the map keeps byte order
  return ids;
}

}  // namespace

// Writes `out` only on success. The type is settled first because the rule at the end is compared
// with the matched type's entry.
StageOutcome classification(const JObject& contract, const WorkflowTaxonomy& taxonomy, const Registries& registries,
                            Classified& out) {
  const JObject* classified = memberOrNull(contract, "classification").object();
  if (classified == nullptr) return stop("invalid_classification");
  const JV& type = memberOrNull(*classified, "type");
  const JV& primary = memberOrNull(*classified, "primary_component");
  const JV& components = memberOrNull(*classified, "components");
  static const JV noQualities{JArray{}};
  // Read without memberOrNull so that absent and null stay apart: an absent member becomes the
  // empty list, while an explicit null stays as it is and fails the list check below.
  const JV* qualities = (*classified)["quality_attributes"];
  if (qualities == nullptr) qualities = &noQualities;

  const std::string typeText = type.string() ? *type.string() : std::string();
  const auto entry = registries.types.types.find(typeText);
  // Null has its own test, so an absent type is refused whatever ids the registry holds.
  if (type.isNull() || entry == registries.types.types.end()) {
    return stop("unknown_type:" + valueText(type), allowedHint(sortedTypeIDs(registries)));
  }
  // A lambda, so the hint is built only when one of the two component failures needs it.
  const auto componentHint = [&] { return allowedHint(taxonomy.orderedIDs("components")); };
  const std::string* primaryText = primary.string();
  if (primaryText == nullptr || !registries.components.contains(*primaryText)) {
    return stop("unknown_component:" + valueText(primary), componentHint());
  }
  const JArray* componentList = components.array();
  if (componentList == nullptr || componentList->empty()) return stop("components_required");
  // Duplicates are looked for before unknown ids, so a list that repeats an unknown component is
  // reported as a duplicate.
  if (hasEqualItems(*componentList)) return stop("duplicate_component");
  if (std::string unknown = unknownIDs(*componentList, registries.components); !unknown.empty()) {
    return stop("unknown_component:" + unknown, componentHint());
  }
  // front() needs the non-empty check made above. With primary "core", the list ["ui", "core"]
  // stops here although both ids may be known.
  if (!JSONV::equal(componentList->front(), primary)) return stop("primary_component_must_be_first");
  const JArray* qualityList = qualities->array();
  if (qualityList == nullptr) return stop("invalid_quality_attributes");
  if (std::string unknown = unknownIDs(*qualityList, registries.qualityAttributes); !unknown.empty()) {
    return stop("unknown_quality_attribute:" + unknown, allowedHint(taxonomy.orderedIDs("quality_attributes")));
  }
  const JV& typeRule = memberOrNull(entry->second, "rule_id");
  // An absent rule_id reads as null on both sides, so a type entry without a rule agrees with a
  // contract that names none.
  if (!JSONV::equal(memberOrNull(*classified, "rule_id"), typeRule)) {
    return stop("type_rule_mismatch:" + valueText(typeRule));
  }
  // Keeps a pointer into registries.types, so the caller must keep `registries` alive and
  // unchanged for as long as it uses `out`. The two texts go into strings that `out` owns.
  out = {&entry->second, typeText, *primaryText};
  return std::nullopt;
}

StageOutcome title(const JObject& contract, const Registries& registries, const Classified& classified) {
  const std::string* text = memberOrNull(contract, "title").string();
  if (text == nullptr) return stop("invalid_title");
  // The result has two layers: the outer one carries an error of the regex itself, the inner one
  // is empty when the title does not have the expected form.
  auto parts = Fixed::searchTitle(*text);
  if (!parts) return regexFailure(parts.error());
  if (!*parts) return stop("invalid_title_format");
  const Fixed::TitleParts& title = **parts;
  const auto prefix = registries.types.prefixes.find(title.prefix);
  if (prefix == registries.types.prefixes.end()) return stop("unknown_title_prefix:" + title.prefix);
  // The prefix map leads from a title's prefix to a type id. If "Bug" led to "bug" while the
  // classification settled on "feature", the title would stop here.
  if (prefix->second != classified.type) return stop("title_type_mismatch");
  if (title.component != classified.primaryComponent) {
    const std::string& primary = classified.primaryComponent;
    // The detail quotes both components and spells out how the title should begin, using the
    // title's own prefix and the classified primary component.
    return stop("title_component_mismatch", "제목 component " + JSchema::goQuote(title.component) +
                                                ", primary_component " + JSchema::goQuote(primary) + ": 제목을 \"[" +
                                                title.prefix + "] " + primary + ": …\"로 쓴다");
  }
  return std::nullopt;
}

}  // namespace quv::workflow::IssueCheck::stages
