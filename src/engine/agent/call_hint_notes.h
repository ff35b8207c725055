// The run's guidance notes on its tool results: shell calls that explore files, glab driving GitLab when
// the workflow tools are offered, and answers that keep making one tool call each.
#pragma once

#include <vector>

#include "engine/agent/tool_execution.h"
#include "engine/foundation/call_hint.h"

namespace quv::call_hint_notes {

// Appends the notes that are due after one answer's calls to their results (results[i] answers
// calls[i]); the shell notes go to calls of a tool in `tools` that runs a shell command. `offersWorkflow`:
// the run offers the workflow tools; `conversation` is the conversation before these results.
void apply(CallHint& hint, const std::vector<ToolCall>& calls, const ToolsByName& tools,
           std::vector<ToolResultBlock>& results, bool offersWorkflow, const std::vector<Message>& conversation);

}  // namespace quv::call_hint_notes
