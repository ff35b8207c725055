/*
 * Brings integer literals and doubles to one form, a whole magnitude over a power of two, so that
 * compare needs only integer shifts. Neither way of making a number gives zero a sign, and compare
 * depends on that when it decides on the signs first.
 */
#include "engine/workflow/json/exact_number.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace quv::workflow {

std::optional<ExactNumber> ExactNumber::fromIntegerLiteral(std::string_view literal) {
  const bool negative = literal.starts_with('-');
  literal.remove_prefix(std::min(literal.find_first_not_of('-'), literal.size()));
  auto magnitude = BigUInt::fromDecimal(literal);
  if (!magnitude) return std::nullopt;
  ExactNumber out;
  out.negative = negative && !magnitude->isZero();
  out.magnitude = std::move(*magnitude);
  return out;
}

ExactNumber ExactNumber::fromDouble(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased = static_cast<long long>((bits >> 52) & 0x7FF);
  std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased != 0) significand |= std::uint64_t{1} << 52;
  // For 1.0 the biased exponent is 1023, so exponent is -52, the magnitude 2^52 and the shift 52.
  const long long exponent = biased == 0 ? -1074 : biased - 1075;
  ExactNumber out;
  if (exponent < 0) {
    out.magnitude = BigUInt(significand);
    out.shift = -exponent;
  } else {
    out.magnitude = BigUInt(significand).shiftedLeft(exponent);
  }
  out.negative = value < 0 && !out.magnitude.isZero();
  return out;
}

int ExactNumber::compare(const ExactNumber& a, const ExactNumber& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  const long long shift = std::max(a.shift, b.shift);
  // Literal 1 against 1.0: the common shift is 52, the literal becomes 2^52 and the two are equal.
  const auto order = a.magnitude.shiftedLeft(shift - a.shift) <=> b.magnitude.shiftedLeft(shift - b.shift);
  const int result = order < 0 ? -1 : order > 0 ? 1 : 0;
  return a.negative ? -result : result;
}

}  // namespace quv::workflow
