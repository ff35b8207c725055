// The evidence catalogue: the transcript events after the last checkpoint's cursor that the model may cite
// in a terminal proposal (delivered output, tool results, the user's own input), keyed by their uuids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/goals/goal_record.h"
#include "engine/session/session_event.h"

namespace quv::goals {

inline constexpr std::size_t catalogLimit = 100;

// The earliest `catalogLimit` events after the one whose uuid is `cursor` (from the start when `cursor` is
// empty) that prove something, each marked with `turn`; empty when no event has the cursor's uuid.
std::vector<GoalEvidence> catalogOf(const std::vector<SessionEvent>& events, std::string_view cursor,
                                    std::int64_t turn);

}  // namespace quv::goals
