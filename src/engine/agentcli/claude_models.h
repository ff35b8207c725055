// The models the Claude CLI offers the signed-in user, asked of the CLI itself: one "initialize" control
// request in stream-JSON mode, the list read out of its control response, the CLI stopped again.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "engine/agentcli/wrapper_error.h"
#include "engine/proc/process_spawn.h"
#include "engine/providers/claude_model.h"

namespace quv::claude_cli {

// The listed models in the CLI's order. Lines other than the answer are passed over; no answer within
// `timeoutSeconds` (or the CLI's output ending first) fails.
std::expected<std::vector<ClaudeModel>, WrapperError> fetchModels(const std::string& path,
                                                                  const Environment& environment,
                                                                  double timeoutSeconds = 10);

}  // namespace quv::claude_cli
