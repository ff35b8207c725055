#include "core/status/status_line.h"

#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace quv {
namespace {

std::string compactMagnitude(std::uint64_t n) {
  if (n < 1000) return std::to_string(n);
  static constexpr std::array<std::pair<double, std::string_view>, 3> units{{{1e3, "K"}, {1e6, "M"}, {1e9, "B"}}};
  double shown = 0;
  std::string_view suffix;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const double v = static_cast<double>(n) / units[i].first;
    const double r = std::round(v * 10) / 10;
    shown = r < 100 ? r : std::round(v);
    suffix = units[i].second;
    if (shown < 1000 || i + 1 == units.size()) break;
  }
  std::string digits = shown >= 100 ? fmt::format("{:.0f}", shown) : fmt::format("{:.1f}", shown);
  if (digits.ends_with(".0")) digits.resize(digits.size() - 2);
  return digits + std::string(suffix);
}

}  // namespace

std::string StatusLine::compact(std::int64_t n) {
  if (n < 0) return "-" + compactMagnitude(static_cast<std::uint64_t>(-(n + 1)) + 1);
  return compactMagnitude(static_cast<std::uint64_t>(n));
}

}  // namespace quv
