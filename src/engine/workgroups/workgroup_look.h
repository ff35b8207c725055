// The look at the dispatch service's sent messages that tells a session's WorkgroupSent which of its requests
// were not delivered or are still unread. It runs on the session's dispatch presence, one look at a time, under
// the presence's clock and the Retry-After hold it shares with the heartbeats, and makes at most one request.
#pragma once

#include <stop_token>
#include <string>

#include "engine/dispatch/dispatch_presence.h"
#include "engine/workgroups/workgroup_sent.h"

namespace quv::workgroup_look {

inline constexpr double timeoutSeconds = 5;

// Never fails: whatever goes wrong leaves the tracker as it was. `every` is the seconds between the session's
// orchestrator rounds.
void look(DispatchPresence& presence, WorkgroupSent& sent, const std::string& session, double every,
          std::stop_token stop = {});

}  // namespace quv::workgroup_look
