/*
 * Parses versions made of a three-part release, the separator and a build number, and orders two
 * of them. compareVersions gives an order only when both parse and have the same release, so an
 * empty result means not comparable, which is different from 0 for equal.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "engine/workflow/setup/upgrade_plan.h"

namespace quv::workflow::WorkflowSetupUpgrade {
namespace {

constexpr std::string_view separator = "+quv.";

// ASCII digits only, no sign, within int64.
std::optional<std::int64_t> build(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tested before multiplying, so value can't overflow. With value at 922337203685477580, the
    // digit 7 reaches exactly the int64 maximum and passes, while for 8 the limit drops to
    // 922337203685477579 and the text is refused.
    if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A release piece: one or more ASCII digits.
bool numericPiece(std::string_view piece) {
  if (piece.empty()) return false;
  for (char c : piece) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// 1.2.3+quv.4 gives release 1.2.3 and build 4. The release stays text while the build becomes a
// number, so 1.02.3 and 1.2.3 are different releases, but builds 04 and 4 are equal.
std::optional<Version> parseVersion(std::string_view text) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view release = text.substr(0, at);
  const std::string_view rest = text.substr(at + separator.size());
  if (rest.find(separator) != std::string_view::npos) return std::nullopt;
  const std::optional<std::int64_t> number = build(rest);
  if (!number) return std::nullopt;
  int pieces = 0;
  for (std::size_t start = 0;;) {
    const std::size_t dot = release.find('.', start);
    const std::string_view piece = release.substr(start, dot == std::string_view::npos ? release.npos : dot - start);
    // An empty piece is refused too, which rules out an empty release and a leading, trailing or
    // doubled dot.
    if (!numericPiece(piece)) return std::nullopt;
    ++pieces;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (pieces != 3) return std::nullopt;
  return Version{std::string(release), *number};
}

std::optional<int> compareVersions(std::string_view a, std::string_view b) {
  const std::optional<Version> left = parseVersion(a);
  const std::optional<Version> right = parseVersion(b);
  if (!left || !right || left->release != right->release) return std::nullopt;
  if (left->build == right->build) return 0;
  return left->build < right->build ? -1 : 1;
}

}  // namespace quv::workflow::WorkflowSetupUpgrade
