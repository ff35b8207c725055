// The timestamp rule of audit records.
#include <array>
#include <charconv>
#include <cstdlib>
#include <string>

#include "engine/workflow/lifecycle/lifecycle_rules.h"

namespace quv::workflow::Lifecycle {
namespace {

// Indexes into match.groups, starting at 1 because group 0 is the whole match; the order has to
// follow the capture groups of isoPattern.
enum Group { year = 1, month, day, hour, minute, second, fraction, sign, offsetHours, offsetMinutes, offsetSeconds };

// A group's digits as a number; an absent group counts as 0.
int groupValue(const RegexMatch& match, std::string_view text, Group group) {
  const auto& range = match.groups[group];
  if (!range) return 0;
  int value = 0;
  std::from_chars(text.data() + range->first, text.data() + range->second, value);
  return value;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int monthLength(int y, int m) {
  static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Indexes with m - 1, so m must be 1 to 12; isoTimestamp checks the month before it calls this.
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

const std::shared_ptr<const Regex>& isoRe() {
  static const std::shared_ptr<const Regex> compiled = [] {
    auto regex = Regex::compile(isoPattern);
    if (!regex) std::abort();  // a constant pattern
    return std::move(regex).value();
  }();
  return compiled;
}

bool isoTimestamp(std::string_view text) {
  std::string utc;
  utc.reserve(text.size());
  for (const char c : text) {
    // Lets the pattern see a numeric offset: "10:00:00Z" becomes "10:00:00+00:00". Offsets of the
    // match therefore refer to utc, not to text.
    if (c == 'Z') {
      utc += "+00:00";
    } else {
      utc += c;
    }
  }
  const auto found = isoRe()->search(utc);
  if (!found || !*found) return false;
  const RegexMatch& match = **found;
  // search also finds a match inside a longer text, so anything before or after the timestamp is
  // refused here.
  if (match.begin != 0 || match.end != utc.size()) return false;
  const auto value = [&](Group group) { return groupValue(match, utc, group); };
  const int m = value(month);
  if (m < 1 || m > 12) return false;
  const int d = value(day);
  // The pattern cannot know month lengths: 2024-02-29 passes, 2023-02-29 has day 29 above 28 and
  // fails.
  if (d < 1 || d > monthLength(value(year), m)) return false;
  if (value(hour) > 23 || value(minute) > 59 || value(second) > 59) return false;
  if (match.groups[sign] && (value(offsetHours) > 23 || value(offsetMinutes) > 59)) return false;
  return true;
}

}  // namespace quv::workflow::Lifecycle
