// Evidence checkpoints: every 25 or more goal turns the evidence gathered since the last checkpoint is
// compressed by the verifier model into short factual claims, each citing the records it rests on. The
// claims are quoted in later proposal requests, so older work stays visible to the verifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/goals/goal_record.h"

namespace quv::goals {

// The system text of a checkpoint call.
extern const std::string_view checkpointPrompt;

// A checkpoint runs on a not_met turn when the goal's turn count is more than this past the last one.
inline constexpr std::int64_t checkpointEvery = 24;
// Consecutive failed checkpoints that pause the goal.
inline constexpr std::int64_t checkpointStallLimit = 3;

// The request: the objective and one line per catalogue entry (uuid, proof kind, preview).
std::string checkpointRequest(std::string_view objective, const std::vector<GoalEvidence>& catalog);

// The claims of an answer, in order: at most 32, each text at most 2000 bytes and 16384 bytes in all (the
// claim that breaks a limit and every later one are dropped), the first 32 text sources of each.
std::vector<GoalClaim> parseClaims(std::string_view answer);

}  // namespace quv::goals
