// Date texts: ISO-8601 in UTC ("2026-01-02T03:04:05Z", with or without milliseconds) and the HTTP date.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/base/clock.h"

namespace quv::isotime {

std::string formatSeconds(WallTime t);  // "2026-01-02T03:04:05Z" (whole seconds, truncated)
std::string formatMillis(WallTime t);   // "2026-01-02T03:04:05.678Z"
// "YYYY-MM-DDTHH:MM:SS" with "Z" or a numeric offset (+09:00, +0900), with or without a fraction of
// any length (digits past nanoseconds are ignored). Out-of-range fields and missing zones give nothing.
std::optional<WallTime> parse(std::string_view text);

// RFC 9110 IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT".
std::string httpDate(WallTime t);
// IMF-fixdate, and the obsolete RFC 850 and asctime forms. Names are matched without regard to case;
// a two-digit year more than 50 years ahead of today counts in the previous century.
std::optional<WallTime> parseHTTPDate(std::string_view text);

}  // namespace quv::isotime
