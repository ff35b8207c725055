/*
 * Names the case an event holds by using the variant's index into a fixed table.
 */
#include "engine/session/engine_event.h"

#include <array>

namespace quv {

std::string_view EngineEvent::kindName() const {
  // Must follow the order of the alternatives in `value`: the assertion checks only the count, so
  // swapped entries would compile and misname events.
  static constexpr std::array<std::string_view, 18> names{
      "textDelta",    "thinkingDelta", "assistantMessage", "toolStarted",      "toolFinished",        "permissionWaited",
      "toolEnded",    "compacted",     "compactFailed",    "autoJudged",       "queuedPrompt",        "taskNotification",
      "goalTurn",     "diagnosticsInjected", "callUsage",  "streamRetry",      "rateLimitWait",
      "result"};
  static_assert(std::variant_size_v<decltype(value)> == names.size());
  return names[value.index()];
}

}  // namespace quv
