/*
 * Reads a Retry-After value as a count of seconds or as an HTTP date measured against the caller's
 * current time. Both paths end within the same bounds, and text that fits neither form gives 0
 * instead of an error.
 */
#include "engine/foundation/retry_after.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>

#include "engine/base/text.h"

namespace quv::dispatch {

namespace {

bool isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Has no overflow check of its own: callers pass at most four digits, which fit an int.
std::optional<int> number(std::string_view text) {
  if (!isDigits(text)) return std::nullopt;
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

// The length is tested first, which keeps every fixed index and substr below in range.
std::optional<WallTime> httpDate(std::string_view text) {
  // "EEE, dd MMM yyyy HH:mm:ss GMT": 29 characters at fixed places.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
      text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
    return std::nullopt;
  }
  static constexpr std::array<std::string_view, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The day name only has to be one of the seven; it is not compared with the date.
  if (std::none_of(days.begin(), days.end(),
                   [&](std::string_view d) { return equalsIgnoringASCIICase(d, text.substr(0, 3)); })) {
    return std::nullopt;
  }
  auto month = std::find_if(months.begin(), months.end(),
                            [&](std::string_view m) { return equalsIgnoringASCIICase(m, text.substr(8, 3)); });
  auto day = number(text.substr(5, 2));
  auto year = number(text.substr(12, 4));
  auto hour = number(text.substr(17, 2));
  auto minute = number(text.substr(20, 2));
  auto second = number(text.substr(23, 2));
  if (month == months.end() || !day || !year || !hour || !minute || !second) return std::nullopt;
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  using namespace std::chrono;
  // The position in the table gives the month: "Nov" is at index 10, so month 11.
  year_month_day date{std::chrono::year{*year}, std::chrono::month{static_cast<unsigned>(month - months.begin() + 1)},
                      std::chrono::day{static_cast<unsigned>(*day)}};
  // Refuses days the month lacks, such as 31 Feb, which pass the digit checks.
  if (!date.ok()) return std::nullopt;
  return WallTime{sys_days{date}} + hours{*hour} + minutes{*minute} + seconds{*second};
}

double retryAfter(std::optional<std::string_view> value, WallTime now) {
  std::string_view trimmed = text::trim(value.value_or(""), text::TrimSet::spacesAndTabs);
  if (trimmed.empty()) return 0;
  // A sign is split off so that "+5" gives 5 and "-5" gives 0; a lone sign has no digits and ends
  // as 0.
  bool signed_ = trimmed.front() == '+' || trimmed.front() == '-';
  std::string_view digits = signed_ ? trimmed.substr(1) : trimmed;
  double result = 0;
  if (isDigits(digits)) {
    if (trimmed.front() == '-') return 0;
    std::uint64_t seconds = 0;
    for (char c : digits) {
      seconds = seconds * 10 + static_cast<std::uint64_t>(c - '0');
      // Returning inside the loop keeps a long digit string from overflowing: "99999" stops at
      // 999, already past 300.
      if (seconds >= static_cast<std::uint64_t>(maxRetryAfter)) return maxRetryAfter;
    }
    result = static_cast<double>(seconds);
  } else if (auto date = httpDate(trimmed)) {
    result = std::chrono::duration<double>(*date - now).count();
  }
  // A past date is negative here and becomes 0; one ten minutes ahead is 600 and becomes 300.
  return std::clamp(result, 0.0, maxRetryAfter);
}

}  // namespace quv::dispatch
