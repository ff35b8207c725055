/*
 * Translates goal statuses and causes to their stored texts and back. Both directions search the
 * same table, so they cannot disagree, and GoalRecord::make fills in a fresh record.
 */
#include "engine/goals/goal_record.h"

#include <array>
#include <utility>

namespace quv::goals {
namespace {

// A new status needs a row here and a higher count. A forgotten row still compiles, but textOf
// then reports that status as "active".
constexpr std::array<std::pair<GoalStatus, std::string_view>, 5> kStatuses = {{
    {GoalStatus::active, "active"},
    {GoalStatus::paused, "paused"},
    {GoalStatus::complete, "complete"},
    {GoalStatus::impossible, "impossible"},
    {GoalStatus::blocked, "blocked"},
}};

// The texts cannot be derived from the enumerator names: activeTime is stored as
// "active_time_budget". Renaming a text makes causeFromText return nothing for the old one.
constexpr std::array<std::pair<GoalCause, std::string_view>, 16> kCauses = {{
    {GoalCause::set, "set"},
    {GoalCause::replace, "replace"},
    {GoalCause::resume, "resume"},
    {GoalCause::pause, "pause"},
    {GoalCause::interrupt, "interrupt"},
    {GoalCause::met, "met"},
    {GoalCause::impossible, "impossible"},
    {GoalCause::turnBudget, "turn_budget"},
    {GoalCause::tokenBudget, "token_budget"},
    {GoalCause::noProgress, "no_progress"},
    {GoalCause::verifierFailed, "verifier_failed"},
    {GoalCause::activeTime, "active_time_budget"},
    {GoalCause::blocked, "blocked"},
    {GoalCause::checkpointStalled, "checkpoint_stalled"},
    {GoalCause::awaitingUser, "awaiting_user"},
    {GoalCause::clear, "clear"},
}};

template <typename Table, typename Value>
std::string_view textOf(const Table& table, Value value) {
  for (const auto& [v, text] : table) {
    if (v == value) return text;
  }
  // A value without a row gets the first row's text, so the order of the tables matters here.
  return table.front().second;
}

// Value comes first so that callers can name it, as it cannot be deduced from the arguments; Table
// is.
template <typename Value, typename Table>
std::optional<Value> valueOf(const Table& table, std::string_view text) {
  for (const auto& [v, name] : table) {
    if (name == text) return v;
  }
  return std::nullopt;
}

}  // namespace

std::string_view statusText(GoalStatus status) { return textOf(kStatuses, status); }
std::optional<GoalStatus> statusFromText(std::string_view text) { return valueOf<GoalStatus>(kStatuses, text); }
std::string_view causeText(GoalCause cause) { return textOf(kCauses, cause); }
std::optional<GoalCause> causeFromText(std::string_view text) { return valueOf<GoalCause>(kCauses, text); }

// Budgets stay at zero, meaning no limit, until the caller sets them; the defaults of GoalOptions
// are not applied here.
GoalRecord GoalRecord::make(std::string id, std::string objective, WallTime now) {
  GoalRecord record;
  record.id = std::move(id);
  record.objective = std::move(objective);
  record.createdAt = now;
  record.updatedAt = now;
  return record;
}

}  // namespace quv::goals
