/*
 * Turns the state of a settings control into the JSON value to store, where an empty optional
 * tells the caller to remove the key. The functions are pure and write nothing themselves.
 */
#include "core/settings/service_setting_writes.h"

#include <string>

#include "engine/base/text.h"

namespace quv {

namespace service_writes {

std::optional<JSONValue> text(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return JSONValue(std::string(text));
}

std::optional<JSONValue> choice(std::string_view id) { return text(id); }

// With a default of on, switching off gives false and switching on gives nothing.
std::optional<JSONValue> toggle(bool on, bool defaultOn) {
  if (on == defaultOn) return std::nullopt;
  return JSONValue(on);
}

}  // namespace service_writes

namespace web_search_writes {

std::optional<JSONValue> tools(std::string_view text) {
  JSONArray names;
  std::size_t start = 0;
  // The bound includes the end so that the last piece is read; the step past it ends the loop. "a,
  // b,," gives the pieces "a", "b" and two empty ones, so the result is ["a", "b"].
  while (start <= text.size()) {
    // Without a further comma, find returns npos, which min turns into the end of the text.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view piece = text::trim(text.substr(start, comma - start), text::TrimSet::spacesAndTabs);
    if (!piece.empty()) names.emplace_back(std::string(piece));
    start = comma + 1;
  }
  if (names.empty()) return std::nullopt;
  return JSONValue(std::move(names));
}

}  // namespace web_search_writes

namespace telemetry_writes {

std::optional<JSONValue> relay(bool on) {
  if (on) return std::nullopt;
  return JSONValue(false);
}

// The stored name comes from identityText, so the spelling is kept in one place.
std::optional<JSONValue> identity(TelemetryConfig::Identity identity) {
  if (identity == TelemetryConfig::Identity::plain) return std::nullopt;
  return JSONValue(std::string(TelemetryConfig::identityText(identity)));
}

}  // namespace telemetry_writes

}  // namespace quv
