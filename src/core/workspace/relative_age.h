// How long ago a time was, as the session list shows it: the two largest units of the span in Korean,
// e.g. "2시간 5분 전" (a zero second unit is left out: "2시간 전"). Units are fixed lengths: a year of 365 days,
// a month of 30 days, a week of 7 days. A time after `now` counts as now.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "engine/base/clock.h"

namespace quv::relative_age {

namespace texts {
inline constexpr std::string_view year = "년";
inline constexpr std::string_view month = "개월";
inline constexpr std::string_view week = "주";
inline constexpr std::string_view day = "일";
inline constexpr std::string_view hour = "시간";
inline constexpr std::string_view minute = "분";
inline constexpr std::string_view second = "초";
inline constexpr std::string_view ago = " 전";
}  // namespace texts

std::string text(WallTime date, WallTime now);
// How long until text(date, now + d) differs from text(date, now): the one moment a repaint is needed.
Duration nextChange(WallTime date, WallTime now);

}  // namespace quv::relative_age
