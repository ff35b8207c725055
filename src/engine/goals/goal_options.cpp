/*
 * Reads the goal settings leniently: parse starts from the defaults and overwrites a member only
 * when its value passes the check, so one bad value leaves the others intact.
 */
#include "engine/goals/goal_options.h"

#include "engine/base/saturating.h"

namespace quv::goals {
namespace {

// A budget member: a number that is exactly -1 or at least 0, truncated toward zero.
std::optional<std::int64_t> budget(const JSONValue& object, std::string_view key) {
  const JSONValue* member = object.find(key);
  const double* number = member ? member->asNumber() : nullptr;
  // 2.9 gives 2, while -0.5 is refused although it would truncate to 0. NaN fails both comparisons
  // and is refused too.
  if (!number || !(*number == -1 || *number >= 0)) return std::nullopt;
  return json::saturatingInt(*number);
}

}  // namespace

GoalOptions GoalOptions::parse(const std::optional<JSONValue>& value) {
  GoalOptions options;
  const JSONObject* object = value ? value->asObject() : nullptr;
  if (!object || object->empty()) return options;
  // A non-null object proves that `value` is set, so this dereference must stay below the check.
  const JSONValue& goal = *value;
  if (auto n = budget(goal, "tokenBudget")) options.tokenBudget = *n;
  if (auto n = budget(goal, "turnBudget")) options.turnBudget = *n;
  if (auto n = budget(goal, "activeTimeMinutes")) options.activeTimeMinutes = *n;
  if (const JSONValue* model = goal.find("verifierModel"); model && model->asString() && !model->asString()->empty()) {
    options.verifierModel = *model->asString();
  }
  if (const JSONValue* seconds = goal.find("checkpointTimeoutSeconds")) {
    const double* number = seconds->asNumber();
    // A number above 900 is ignored, not lowered: 901 keeps the default of 180.
    if (number && *number > 0 && *number <= 900) options.checkpointTimeoutSeconds = json::saturatingInt(*number);
  }
  return options;
}

std::int64_t GoalOptions::activeTimeBudgetMS() const { return saturatingMul(activeTimeMinutes, 60'000); }

}  // namespace quv::goals
