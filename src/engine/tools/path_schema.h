// The input schema of a tool that takes a file path: "file_path" plus the tool's own properties.
#pragma once

#include <string>
#include <vector>

#include "engine/json/json_value.h"
#include "engine/tools/tool_fields.h"

namespace quv {

inline JSONValue pathSchema(JSONObject properties, const std::vector<std::string>& required) {
  JSONObject all{
      {"file_path", tool_fields::property("string", "Absolute path, or a path relative to the working folder")}};
  for (auto& [name, value] : properties) all[name] = std::move(value);
  JSONArray names;
  for (const auto& name : required) names.emplace_back(name);
  return JSONObject{{"type", "object"}, {"properties", std::move(all)}, {"required", std::move(names)}};
}

}  // namespace quv
