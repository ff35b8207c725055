/*
 * Reads tool-call argument text as JSON, falling back to a string when it does not parse.
 */
#include "engine/providers/tool_arguments.h"

#include "engine/base/text.h"

namespace quv::tool_arguments {

namespace {
bool isBlankText(std::string_view text) { return text::trim(text, text::TrimSet::spaceSeparators).empty(); }
}  // namespace

JSONValue fromArguments(std::string_view text) {
  if (isBlankText(text)) return JSONObject{};
  auto parsed = JSONValue::parse(text);
  if (parsed) return std::move(*parsed);
  return JSONValue(std::string(text));
}

// True for exactly the texts that `fromArguments` has to keep as a raw string.
bool isBroken(std::string_view text) { return !isBlankText(text) && !JSONValue::parse(text).has_value(); }

}  // namespace quv::tool_arguments
