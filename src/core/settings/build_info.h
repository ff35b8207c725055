// This build's information dictionary, compiled in from the build's cache settings: the app's version
// ("CFBundleShortVersionString") and the endpoint and key settings that are not empty.
#pragma once

#include "engine/json/json_value.h"

namespace quv::build_info {

const JSONObject& dictionary();

}  // namespace quv::build_info
