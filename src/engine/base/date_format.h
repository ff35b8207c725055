// A point in time written with an ICU date pattern, in a given locale and time zone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/base/clock.h"

namespace quv::text {

// Nothing when ICU cannot open the formatter (an unknown pattern) or the result is longer than 64 UTF-16 units.
std::optional<std::string> formatDate(WallTime time, std::u16string_view pattern, const char* locale,
                                      std::string_view timeZone);

}  // namespace quv::text
