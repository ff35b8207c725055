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

// What the goal tools answer when the controller took the call.
inline constexpr std::string_view proposalRecorded =
    "Goal proposal recorded. The user must approve it \u2014 an autonomous loop never starts without explicit human "
    "approval. Finish the turn with a one-sentence confirmation; do not start working on the objective.";
inline constexpr std::string_view terminalProposalRecorded =
    "Terminal proposal recorded and queued for independent verification. End the turn now without announcing the "
    "outcome \u2014 the verifier decides.";

// Failures of a verifier call; they become the goal's last reason.
inline constexpr std::string_view noVerifierProvider = "goal: no verifier provider";
inline constexpr std::string_view verifierEndedEarly = "goal: verifier stream ended early";
inline constexpr std::string_view answerNotJSON = "verifier answer was not valid JSON";
// "goal: verifier timed out after 30s": the time-out in whole seconds.
std::string verifierTimedOut(double seconds);
// "goal: verifier stream: " + the stream's failure.
std::string verifierStream(std::string_view failure);
// "goal: verifier: " + why the answer is no verdict.
std::string verifierAnswer(std::string_view problem);
// "unknown decision: " + the decision as given, clipped.
std::string unknownDecision(std::string_view decision);

// Failures of an evidence checkpoint, kept as "checkpoint: " + the text.
inline constexpr std::string_view checkpointNoProvider = "no verifier provider";
inline constexpr std::string_view checkpointEmptyCatalog = "empty catalog";
inline constexpr std::string_view checkpointNoClaims = "checkpoint produced no claims";
std::string checkpointFailed(std::string_view failure);

}  // namespace quv::goals::messages
