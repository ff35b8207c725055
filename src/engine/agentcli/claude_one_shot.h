// One short model call without tools through the Claude CLI: one non-interactive run in one-shot JSON mode,
// the system prompt in a private file and the conversation rendered as one input text.
#pragma once

#include <expected>
#include <stop_token>
#include <string>

#include "engine/agentcli/claude_launch.h"
#include "engine/agentcli/wrapper_error.h"
#include "engine/foundation/model_request.h"
#include "engine/foundation/usage.h"

namespace quv::claude_cli {

struct OneShotAnswer {
  std::string text;
  Usage usage;  // cache tokens counted as input; the cost when the CLI reported one
  friend bool operator==(const OneShotAnswer&, const OneShotAnswer&) = default;
};

// Of the request only the system text, the messages and the reasoning are used; the model is the launch's.
// A run longer than `timeoutSeconds` is stopped and fails; a stop on `stop` ends the wait early.
std::expected<OneShotAnswer, WrapperError> runOnce(const ClaudeLaunch& launch, const ModelRequest& request,
                                                   double timeoutSeconds = 600, std::stop_token stop = {});

}  // namespace quv::claude_cli
