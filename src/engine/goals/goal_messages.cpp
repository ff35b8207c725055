/*
 * Builds the goal messages that carry a value by joining fixed wording with the argument; those
 * without one are constants in the header.
 */
#include "engine/goals/goal_messages.h"

#include "engine/goals/goal_excerpts.h"
#include "engine/json/json_value.h"

namespace quv::goals::messages {

std::string tooManyEvidenceRefs(std::size_t limit) {
  return "update_goal: evidence_refs exceed " + std::to_string(limit) + " entries";
}

std::string duplicateEvidence(std::string_view uuid) {
  return "update_goal: duplicate evidence uuid " + std::string(uuid);
}

std::string evidenceNotInCatalog(std::string_view uuid) {
  return "update_goal: evidence uuid " + std::string(uuid) +
         " is not in the current catalog \u2014 call get_goal for the authoritative state";
}

std::string verifierTimedOut(double seconds) {
  // The conversion to an integer makes 30.0 print as "30", where std::to_string on the double
  // would give "30.000000".
  return "goal: verifier timed out after " + std::to_string(json::saturatingInt(seconds)) + "s";
}

std::string verifierStream(std::string_view failure) { return "goal: verifier stream: " + std::string(failure); }

std::string verifierAnswer(std::string_view problem) { return "goal: verifier: " + std::string(problem); }

std::string unknownDecision(std::string_view decision) {
  constexpr std::size_t kShown = 100;
  // A decision can have any length, so a 500-byte one is shown as at most 100 bytes plus the
  // marker.
  return "unknown decision: " + clip(decision, kShown, clippedMarker);
}

std::string checkpointFailed(std::string_view failure) { return "checkpoint: " + std::string(failure); }

}  // namespace quv::goals::messages
