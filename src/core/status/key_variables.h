// The environment variables that the settings name as holding keys: each model row's key variable and the
// telemetry secret's. Processes started for the user's work get none of them (key_free_env).
#pragma once

#include <string>
#include <vector>

#include "engine/json/json_value.h"

namespace quv::key_variables {

// From the merged settings object; rows or sections that do not read are skipped. Sorted, each name once.
std::vector<std::string> named(const JSONValue& settings);

}  // namespace quv::key_variables
