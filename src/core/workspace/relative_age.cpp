#include "core/workspace/relative_age.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace quv::relative_age {
namespace {

using std::chrono::seconds;

struct Unit {
  seconds length;
  std::string_view name;
};

constexpr seconds dayLength{86'400};
const std::array<Unit, 7> units{{
    {365 * dayLength, texts::year},
    {30 * dayLength, texts::month},
    {7 * dayLength, texts::week},
    {dayLength, texts::day},
    {seconds(3600), texts::hour},
    {seconds(60), texts::minute},
    {seconds(1), texts::second},
}};

seconds spanOf(WallTime date, WallTime now) {
  return std::max(std::chrono::floor<seconds>(now - date), seconds(0));
}

// The index of the largest unit that fits in `span` (the last one, seconds, for spans under a minute).
std::size_t largest(seconds span) {
  std::size_t index = 0;
  while (index + 1 < units.size() && span < units[index].length) ++index;
  return index;
}

}  // namespace

std::string text(WallTime date, WallTime now) {
  const seconds span = spanOf(date, now);
  const std::size_t first = largest(span);
  const long long count = span / units[first].length;
  std::string out = std::to_string(count) + std::string(units[first].name);
  if (first + 1 < units.size()) {
    const long long second = (span % units[first].length) / units[first + 1].length;
    if (second > 0) out += " " + std::to_string(second) + std::string(units[first + 1].name);
  }
  out += texts::ago;
  return out;
}

Duration nextChange(WallTime date, WallTime now) {
  if (date > now) return std::chrono::ceil<Duration>(date - now) + seconds(1);
  const Duration exact = now - date;
  const seconds span = spanOf(date, now);
  const std::size_t first = largest(span);
  const seconds big = units[first].length;
  const seconds small = first + 1 < units.size() ? units[first + 1].length : big;
  const seconds whole = (span / big) * big;
  // The next step of the smaller unit, the next step of the larger one, or the next larger unit taking over.
  seconds next = std::min(whole + ((span - whole) / small + 1) * small, whole + big);
  if (first > 0) next = std::min(next, units[first - 1].length);
  return std::chrono::duration_cast<Duration>(next) - exact;
}

}  // namespace quv::relative_age
