// CopilotTurn: reads the session events of one stretch of a Copilot CLI reply: streamed answer and reasoning text,
// token counts (summed), the assistant messages whose blocks the stretch returns, failures, and its end: an
// assistant message that asks for tools (its last chunk), or the session going idle. Events of the CLI's own
// sub-agents are ignored. A fresh value per stretch.
#pragma once

#include <expected>
#include <vector>

#include "engine/agentcli/wrapper_agent.h"
#include "engine/json/json_value.h"

namespace quv {

struct CopilotTurn {
  std::vector<Block> blocks;
  Usage usage;

  // Takes one event; deltas go to `emit`. Gives whether the stretch is over; fails on a "session.error".
  std::expected<bool, WrapperError> on(const JSONValue& event, const WrapperEvents& emit);

 private:
  bool message(const JSONValue* data);
};

// Whether an event comes from one of the CLI's own sub-agents (it names a non-empty "agentId").
bool isSubAgentEvent(const JSONValue& event);

}  // namespace quv
