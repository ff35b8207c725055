/*
 * Parses, prints and orders versions. parse cuts the text at its first dash into the release
 * numbers and an optional development part, and passes each number to readNumber; one bad piece
 * makes the whole result empty. For non-negative fields, description prints a form that parse
 * reads back to an equal version.
 */
#include "core/update/app_version.h"

#include <charconv>
#include <vector>

#include "engine/base/text.h"

namespace quv {
namespace {

// A whole decimal number of at least 0, read as the standard integer reader reads it: an optional sign,
// then digits only, within the signed 64-bit range.
std::optional<std::int64_t> readNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
  }
  std::int64_t value = 0;
  // from_chars accepts a minus sign itself, so without this loop "+-5" would lose its plus above
  // and then read as -5.
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone can still be out of range: 9223372036854775808 is one above the largest value and
  // gives nothing.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // "-0" reads as 0, which is not negative.
  if (negative && value != 0) return std::nullopt;
  return value;
}

}  // namespace

std::optional<AppVersion> AppVersion::parse(std::string_view text) {
  text = text::trim(text, text::TrimSet::whitespacesAndNewlines);
  if (text.starts_with('v')) text.remove_prefix(1);
  AppVersion version;
  std::string_view core = text;
  // For "1.4.0-dev.12" core becomes "1.4.0" and rest "dev.12", whose text after the first four
  // characters is "12".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    std::string_view rest = text.substr(dash + 1);
    if (!rest.starts_with("dev.")) return std::nullopt;
    auto number = readNumber(rest.substr(4));
    if (!number) return std::nullopt;
    version.dev = *number;
  }
  std::vector<std::string_view> pieces;
  // Empty pieces are kept, so "1..2" gives three pieces and fails in readNumber on the middle one
  // rather than passing as two numbers.
  for (std::size_t start = 0;;) {
    auto dot = core.find('.', start);
    pieces.push_back(core.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (pieces.size() != 3) return std::nullopt;
  std::int64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto number = readNumber(pieces[i]);
    if (!number) return std::nullopt;
    *fields[i] = *number;
  }
  return version;
}

std::string AppVersion::description() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (dev) text += "-dev." + std::to_string(*dev);
  return text;
}

std::strong_ordering operator<=>(const AppVersion& lhs, const AppVersion& rhs) {
  if (auto order = lhs.major <=> rhs.major; order != 0) return order;
  if (auto order = lhs.minor <=> rhs.minor; order != 0) return order;
  if (auto order = lhs.patch <=> rhs.patch; order != 0) return order;
  // With equal release numbers, the side that has a dev number is the lesser: 1.4.0-dev.12 comes
  // before 1.4.0.
  if (lhs.dev.has_value() != rhs.dev.has_value()) {
    return lhs.dev ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  // Here both sides have a dev number or neither has; two releases compare 0 with 0 and are equal,
  // in line with operator==.
  return lhs.dev.value_or(0) <=> rhs.dev.value_or(0);
}

}  // namespace quv
