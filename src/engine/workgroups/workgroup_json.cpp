#include "engine/workgroups/workgroup_json.h"

namespace quv::workgroup_json {

// Outside strings compact JSON holds no "/", so every one of them is inside a string.
std::string encode(const JSONValue& value) {
  const std::string compact = value.jsonString();
  std::string out;
  out.reserve(compact.size());
  for (char c : compact) {
    if (c == '/') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace quv::workgroup_json
