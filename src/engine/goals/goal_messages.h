// The refusals of the goal operations that the model reads, byte for byte in one place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quv::goals::messages {

inline constexpr std::string_view objectiveRequired = "propose_goal: objective is required";
inline constexpr std::string_view objectiveTooLong = "propose_goal: objective exceeds 1500 characters";
inline constexpr std::string_view proposalPending = "propose_goal: a proposal is already pending approval";
inline constexpr std::string_view goalAlreadySet =
    "propose_goal: a goal is already set \u2014 suggest /goal set or /goal edit with the revised objective instead";

inline constexpr std::string_view noActiveGoal = "update_goal: no active goal";
inline constexpr std::string_view badStatus = "update_goal: status must be complete or blocked";
inline constexpr std::string_view reasonRequired = "update_goal: reason is required";
inline constexpr std::string_view reasonTooLong = "update_goal: reason exceeds 8000 characters";
inline constexpr std::string_view evidenceRequired = "update_goal: at least one evidence uuid is required";
inline constexpr std::string_view badBlockerKind =
    "update_goal: blockerKind must be one of authority|external|repeated|infeasible";
inline constexpr std::string_view infeasibleNeedsFact =
    "update_goal: infeasible requires cited tool-result (external_fact) evidence";

std::string tooManyEvidenceRefs(std::size_t limit);
std::string duplicateEvidence(std::string_view uuid);
std::string evidenceNotInCatalog(std::string_view uuid);

}  // namespace quv::goals::messages
