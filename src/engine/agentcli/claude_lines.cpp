/*
 * Turns raw output lines into JSON views and passes those of a model step on to its ClaudeTurn. A
 * caller reads a line, then feeds the view before reading the next, because the parser and the
 * repaired text are reused for each line. feed itself keeps no state; what it gathers lives in the
 * step it is given.
 */
#include "engine/agentcli/claude_lines.h"

#include <string>

#include "engine/base/text.h"
#include "engine/json/json_view.h"

namespace quv {

using json::stringAt;

std::optional<json::DOMView> ClaudeLines::read(std::string_view bytes) {
  if (!text::isValidUTF8(bytes)) {
    // The repaired text is kept in a member because `bytes` only points at it and a local string
    // would be gone after the return.
    repaired_ = text::repairUTF8(bytes);
    bytes = repaired_;
  }
  auto parsed = parser_.parse(bytes);
  if (!parsed || !parsed->isObject()) return std::nullopt;
  if (auto parent = stringAt(*parsed, "parent_tool_use_id"); parent && !parent->empty()) return std::nullopt;
  return *parsed;
}

bool ClaudeLines::feed(ClaudeTurn& step, const json::DOMView& line, const WrapperEvents& onEvent,
                       const ClaudeTurn::Announce& announce) {
  const auto type = stringAt(line, "type");
  if (type == "stream_event") {
    auto event = line.member("event");
    return event && step.onStreamEvent(*event, onEvent);
  }
  if (type == "assistant") {
    auto message = line.member("message");
    auto content = message ? message->member("content") : std::nullopt;
    if (!content || !content->isArray()) return false;
    const std::string id(stringAt(*message, "id").value_or(""));
    // The array is used through a pointer into this value, so it needs a name that lasts for the
    // whole call.
    const JSONValue blocks = content->value();
    return step.onAssistant(id, *blocks.asArray(), announce);
  }
  return false;
}

}  // namespace quv
