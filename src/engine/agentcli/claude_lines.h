// Reading the Claude CLI's stream-JSON output: each line as a JSON object of the session itself (lines that
// are no JSON object, and the output of work nested in a tool use, are passed over), and the lines of one
// model step fed to its ClaudeTurn straight from the parser's document.
#pragma once

#include <optional>
#include <string_view>

#include "engine/agentcli/claude_turn.h"
#include "engine/json/json_dom.h"

namespace quv {

class ClaudeLines final {
 public:
  // The line's object, or nothing for a line to pass over. The view lasts until the next read.
  std::optional<json::DOMView> read(std::string_view bytes);
  // Gives a "stream_event" or "assistant" line to the step; true when the step ends there. Other lines change
  // nothing.
  static bool feed(ClaudeTurn& step, const json::DOMView& line, const WrapperEvents& onEvent,
                   const ClaudeTurn::Announce& announce);

 private:
  json::DOMParser parser_;
  std::string repaired_;
};

}  // namespace quv
