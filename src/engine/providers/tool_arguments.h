// How a model's streamed tool-call arguments become a tool input: blank text is the empty object, JSON
// text its value (of any kind), anything else the text itself as a JSON string.
#pragma once

#include <string_view>

#include "engine/json/json_value.h"

namespace quv::tool_arguments {

JSONValue fromArguments(std::string_view text);
// Whether the text holds something other than blanks that is not JSON (a call cut in the middle).
bool isBroken(std::string_view text);

}  // namespace quv::tool_arguments
