/*
 * Reads single settings out of the merged object by walking a path of keys, and turns absent or
 * unusable values into a fixed answer, so callers need no error handling.
 */
#include "core/transcript/chat_settings.h"

#include <initializer_list>
#include <optional>
#include <string_view>

#include "engine/stream/stream_idle.h"

namespace quv::chat_settings {
namespace {

constexpr std::int64_t kMaxTurnLimit = 2'147'483'646;

// Follows the keys one object deeper at a time and stops with nullptr at the first one missing.
// Use the result only while `merged` lives.
const JSONValue* at(const JSONValue& merged, std::initializer_list<std::string_view> path) {
  const JSONValue* value = &merged;
  for (std::string_view key : path) {
    value = value->find(key);
    if (!value) return nullptr;
  }
  return value;
}

std::int64_t turnLimit(const JSONValue* value) {
  const std::optional<std::int64_t> whole = value && value->isNumber() ? value->intValue() : std::nullopt;
  // 1 and 2,147,483,646 pass; 0, -5, 2,147,483,647, a string or a missing key all give 0.
  return whole && *whole >= 1 && *whole <= kMaxTurnLimit ? *whole : 0;
}

}  // namespace

std::int64_t maxTurns(const JSONValue& merged) { return turnLimit(at(merged, {"maxTurns"})); }

std::int64_t agentsMaxTurns(const JSONValue& merged) { return turnLimit(at(merged, {"agents", "maxTurns"})); }

double streamIdleSeconds(const JSONValue& merged) {
  const JSONValue* value = at(merged, {"stream", "idleSeconds"});
  return stream_idle::secondsFromSetting(value ? std::optional<JSONValue>(*value) : std::nullopt);
}

bool thinkingExpanded(const JSONValue& merged) {
  const JSONValue* value = at(merged, {"ui", "thinking"});
  const std::string* text = value ? value->asString() : nullptr;
  return text && *text == "expanded";
}

}  // namespace quv::chat_settings
