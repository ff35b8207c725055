/*
 * Judges a record's JSON object against a fixed list of rules and returns the code of the first
 * one broken. Type, version and mode are tested first, then the five nested blocks are taken out,
 * then the remaining outcomes are gathered as pairs and scanned in order. An absent block turns
 * into an empty object, so it shows up as a failed rule about its members. The pairs are all
 * computed before the scan, so each test must cope with missing members, which the helpers do.
 */
#include "engine/workflow/init/initialization_rules.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/workflow/json/jsonv_python.h"

namespace quv::workflow::WorkflowInitialization {
namespace {

// Tests for a present, truthy value and not for a type, so a member that passes need not be a
// string.
bool truthy(const JObject& object, std::string_view key) {
  const JV* value = object[key];
  return value != nullptr && JSONV::truthy(*value);
}

bool isString(const JObject& object, std::string_view key, std::string_view text) {
  const JV* value = object[key];
  return value != nullptr && value->string() != nullptr && *value->string() == text;
}

// A missing member or one of another type fails for either `which`; asking for false therefore
// demands a written false, not mere absence.
bool isBool(const JObject& object, std::string_view key, bool which) {
  const JV* value = object[key];
  return value != nullptr && value->boolean() != nullptr && *value->boolean() == which;
}

bool isBoolean(const JObject& object, std::string_view key) {
  const JV* value = object[key];
  return value != nullptr && value->boolean() != nullptr;
}

}  // namespace

// The comparison is exact, so "t1" does not match "T1".
bool within(const JV* value, std::span<const std::string_view> texts) {
  if (value == nullptr || value->string() == nullptr) return false;
  for (std::string_view text : texts) {
    if (*value->string() == text) return true;
  }
  return false;
}

std::expected<JObject, Code> obj(const JObject& object, std::string_view key) {
  const JV* value = object[key];
  // Truth is tested before type: a falsy value that is no object also gives an empty object, not
  // the error.
  if (value == nullptr || !JSONV::truthy(*value)) return JObject();
  if (value->object() == nullptr) return std::unexpected(Code{std::string(key) + "_object_required"});
  return *value->object();
}

std::expected<void, Code> validateRecord(const JObject& record) {
  if (!isString(record, "record_type", "target-project-initialization")) {
    return std::unexpected(Code{"record_type_invalid"});
  }
  if (!isString(record, "version", "1.0.0")) return std::unexpected(Code{"version_invalid"});
  if (!within(record["mode"], modes)) return std::unexpected(Code{"mode_invalid"});

  JObject parts[5];
  // The order decides which error is named: if "target" and "copy" are both strings, the answer is
  // "target_object_required".
  const std::string_view names[5] = {"target", "template", "selection", "copy", "bootstrap"};
  for (int i = 0; i < 5; ++i) {
    auto part = obj(record, names[i]);
    if (!part) return std::unexpected(part.error());
    parts[i] = std::move(*part);
  }
  // The names bind by position, so this list must keep the order of `names`.
  const auto& [target, templ, selection, copy, bootstrap] = parts;

  // Position in this list is priority. The codes are views of string literals, so they stay valid
  // until one is copied into a Code.
  std::vector<std::pair<bool, std::string_view>> rules;
  rules.emplace_back(truthy(target, "repository_identity") && truthy(target, "initial_revision"),
                     "target_identity_invalid");
  rules.emplace_back(truthy(templ, "template_id") && truthy(templ, "revision") &&
                         isString(templ, "qualification_state", "passed"),
                     "template_binding_invalid");
  rules.emplace_back(within(selection["platform"], platforms) &&
                         within(selection["execution_variant"], executionVariants),
                     "selection_invalid");
  const JV* consumers = selection["consumers"];
  // Being an array is enough here: an empty one passes, and the elements are not looked at.
  rules.emplace_back(consumers != nullptr && consumers->array() != nullptr, "consumers_invalid");
  rules.emplace_back(isBoolean(selection, "runtime") && isBoolean(selection, "development") &&
                         isBoolean(selection, "tools"),
                     "selection_boolean_invalid");
  rules.emplace_back(truthy(record, "authorization") && truthy(record, "rollback_revision"),
                     "authorization_or_rollback_missing");
  rules.emplace_back(isBool(copy, "template_git_metadata_copied", false), "template_git_copy_forbidden");
  rules.emplace_back(isBool(copy, "destructive_delete", false), "destructive_delete_forbidden");
  rules.emplace_back(isBool(copy, "unexpected_overwrite", false), "unexpected_overwrite_forbidden");
  // The mode was held to two values above, so the else branch means modeDerived.
  if (isString(record, "mode", modeCopy)) {
    rules.emplace_back(isBool(copy, "performed", true) && isString(copy, "strategy", strategyCopy),
                       "copy_mode_semantics_invalid");
  } else {
    rules.emplace_back(isBool(copy, "performed", false) && isString(copy, "strategy", strategyMaterialized),
                       "derived_mode_semantics_invalid");
  }
  rules.emplace_back(isString(record, "operational_qualification", notRun), "operational_qualification_conflation");
  rules.emplace_back(isString(record, "release", notRun) && isString(record, "deployment", notRun),
                     "release_deployment_conflation");
  rules.emplace_back(within(bootstrap["execution"], bootstrapExecutions), "bootstrap_execution_invalid");
  // An execution outside the two accepted values adds no rule here or below, but the rule just
  // before has already failed for it.
  if (isString(bootstrap, "execution", notRun)) {
    rules.emplace_back(isBool(bootstrap, "project_binding_present", false) &&
                           isBool(bootstrap, "resolved_lock_present", false),
                       "prebootstrap_binding_forbidden");
  }
  if (isString(bootstrap, "execution", executionComplete)) {
    rules.emplace_back(isBool(bootstrap, "project_binding_present", true) &&
                           isBool(bootstrap, "resolved_lock_present", true),
                       "bootstrap_complete_binding_required");
    rules.emplace_back(isString(record, "state", stateComplete), "bootstrap_complete_state_required");
  }
  // A record with an unknown platform and no consumers array breaks two rules and answers
  // "selection_invalid", the earlier one.
  for (const auto& [held, code] : rules) {
    if (!held) return std::unexpected(Code{std::string(code)});
  }
  return {};
}

}  // namespace quv::workflow::WorkflowInitialization
