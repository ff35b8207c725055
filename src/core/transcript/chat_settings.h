// The chat and run settings read from a folder's merged settings object: the turn limits of the agent and
// of sub-agents, the stream idle time-out and whether thinking blocks open unfolded. The settings stack's
// typed getters answer with these.
#pragma once

#include <cstdint>

#include "engine/json/json_value.h"

namespace quv::chat_settings {

// "maxTurns": a whole number from 1 to 2,147,483,646; anything else gives 0 (not set).
std::int64_t maxTurns(const JSONValue& merged);
// "agents" → "maxTurns", by the same rule.
std::int64_t agentsMaxTurns(const JSONValue& merged);
// "stream" → "idleSeconds": a number from 0 to 86,400 truncated to whole seconds, else 180.
double streamIdleSeconds(const JSONValue& merged);
// "ui" → "thinking" is the string "expanded".
bool thinkingExpanded(const JSONValue& merged);

}  // namespace quv::chat_settings
