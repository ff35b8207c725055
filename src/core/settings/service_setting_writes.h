// What the web-search and usage pages' controls write to the user's settings file: the value to set, or
// nothing to remove the key. A control never writes its default; emptying a field or choosing the default
// removes the key.
#pragma once

#include <optional>
#include <string_view>

#include "engine/json/json_value.h"
#include "engine/telemetry/telemetry_config.h"

namespace quv {

namespace service_writes {

// A saved text field's text (already trimmed by the field): the text as a string; empty removes the key.
std::optional<JSONValue> text(std::string_view text);
// A picker's id: the id as a string; the empty id (the default entry) removes the key.
std::optional<JSONValue> choice(std::string_view id);
// A switch whose default is `defaultOn`: the default removes the key, the other state is written.
std::optional<JSONValue> toggle(bool on, bool defaultOn);

}  // namespace service_writes

namespace web_search_writes {

// web_search.tool: split at ",", each piece trimmed of spaces and tabs, empty pieces dropped; the names as
// an array of strings (one name too), or nothing when no name is left.
std::optional<JSONValue> tools(std::string_view text);

}  // namespace web_search_writes

namespace telemetry_writes {

// "telemetry" from "quv 서비스로 보내기": on removes the whole key, off writes false.
std::optional<JSONValue> relay(bool on);
// telemetry.langfuse.identity: plain removes the key, the others are written by name.
std::optional<JSONValue> identity(TelemetryConfig::Identity identity);

}  // namespace telemetry_writes

}  // namespace quv
