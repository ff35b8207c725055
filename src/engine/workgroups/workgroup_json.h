// The text form of the workgroup files: compact JSON with every "/" written as "\/", as these files have
// always been written.
#pragma once

#include <string>

#include "engine/json/json_value.h"

namespace quv::workgroup_json {

std::string encode(const JSONValue& value);

}  // namespace quv::workgroup_json
