// BigUInt: an unsigned integer of any size, as the exact JSON model needs it to compare integer literals of
// any length with each other and with the exact binary value of a double.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quv::workflow {

class BigUInt {
 public:
  BigUInt() = default;
  explicit BigUInt(std::uint64_t value);
  // Limbs least significant first; most-significant zero limbs are dropped.
  static BigUInt fromLimbs(std::vector<std::uint32_t> limbs);

  // Decimal digits only (leading zeros allowed); nothing for an empty text or any other character. Nine
  // digits are taken per step.
  static std::optional<BigUInt> fromDecimal(std::string_view digits);

  // Python's repr of an integer literal: every leading "-" and then every leading "0" dropped, "0" when
  // nothing is left, else the digits with "-" in front when the text began with one. Never converted.
  static std::string canonicalInteger(std::string_view literal);

  // Least significant first, never with a most-significant zero limb; zero has none.
  const std::vector<std::uint32_t>& limbs() const { return limbs_; }
  bool isZero() const { return limbs_.empty(); }

  // value × 2^bits; unchanged for zero or bits ≤ 0.
  BigUInt shiftedLeft(long long bits) const;
  // value × factor + addend, in place.
  void multiplyAdd(std::uint32_t factor, std::uint32_t addend);

  // Fewer limbs is smaller; equal counts compare from the most significant limb down.
  friend std::strong_ordering operator<=>(const BigUInt& a, const BigUInt& b);
  friend bool operator==(const BigUInt&, const BigUInt&) = default;

 private:
  std::vector<std::uint32_t> limbs_;
};

}  // namespace quv::workflow
