// Pieces the built-in tools share: one property of an input schema (members of an input are read with
// json/json_members.h).
#pragma once

#include <string>
#include <string_view>

#include "engine/json/json_value.h"

namespace quv::tool_fields {

// A schema property of one JSON type with its description.
inline JSONValue property(std::string_view type, std::string_view description) {
  return JSONObject{{"type", std::string(type)}, {"description", std::string(description)}};
}

}  // namespace quv::tool_fields
