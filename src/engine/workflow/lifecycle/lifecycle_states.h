// Lifecycle: the workflow states of an issue contract, the steps allowed between them, the lifecycle
// transactions and the closing and human dispositions. The tables are made once, on first use, and are
// read-only afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/workflow/json/jv.h"

namespace quv::workflow::Lifecycle {

// The validator names of the lifecycle and the contract revision results.
inline constexpr std::string_view lifecycleValidator = "issue-lifecycle";
inline constexpr std::string_view revisionValidator = "issue-revision";

// The eleven states, in order ("blocked" stands between "in-progress" and "review").
inline constexpr std::array<std::string_view, 11> workflowStates = {
    "draft",  "triage", "ready",    "planned", "in-progress", "blocked",
    "review", "verification", "approval", "done", "cancelled"};

// "done" and "cancelled".
const std::set<std::string, std::less<>>& terminal();
// Each state with the states a state-transition may lead to, in order; blocked, done and cancelled have none.
const std::map<std::string, std::vector<std::string>, std::less<>>& allowed();
// The transaction names, each with whether this system carries it out, in the table's order.
const std::vector<std::pair<std::string, bool>>& transactions();
// The closing dispositions: completed, cancelled, duplicate, superseded, not-planned.
const std::set<std::string, std::less<>>& dispositions();
// The human decisions: approved, rejected, pending.
const std::set<std::string, std::less<>>& humanDispositions();
// The completion facts that describe a delegated completion decision, which this system does not carry out.
inline constexpr std::array<std::string_view, 6> exerciseKeys = {
    "human_completion_exercise_mode",   "completion_delegation_ref",
    "completion_decision_evidence_ref", "completion_decision_context_ref",
    "completion_implementation_context_ref", "completion_delegation_resolution"};

// The successors of a state; empty for a text that is no state.
std::vector<std::string> next(std::string_view state);
// "#" and the decimal number: "#42".
std::string issueID(std::int64_t number);

// A JSON string equal to one of the states; no other value is.
bool isKnownState(const JV& v);
// A known state that is neither terminal nor "blocked".
bool isActiveState(const JV& v);
// A JSON string equal to `text`.
bool isString(const JV& v, std::string_view text);
// An object's member; null when the object lacks it (or is no object at all, for the second form).
const JV& member(const JObject& object, std::string_view key);
const JV& member(const JV& object, std::string_view key);
// The string itself, or repr of any other value: the detail of a code that names a value.
std::string detail(const JV& v);
// Whether the name is a transaction at all, and whether it is carried out.
bool isTransaction(std::string_view name);
bool isCarriedOut(std::string_view name);

}  // namespace quv::workflow::Lifecycle
