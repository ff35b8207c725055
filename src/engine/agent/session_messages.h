// The conversation a session's transcript continues from, rebuilt from its stored events.
#pragma once

#include <vector>

#include "engine/foundation/message.h"
#include "engine/session/session_event.h"

namespace quv {

// User and assistant turns in file order, with compactions replacing what came before them.
std::vector<Message> resumedMessages(const std::vector<SessionEvent>& events);

}  // namespace quv
