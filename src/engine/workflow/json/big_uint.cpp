/*
 * Stores a number in base 2^32, with the lowest limb first and no zero limb at the top, so zero is
 * an empty vector. The constructor, fromLimbs and multiplyAdd establish or restore that form, and
 * comparison relies on it. Decimal text is read through repeated multiplyAdd steps, while
 * canonicalInteger works on the text alone and builds no number.
 */
#include "engine/workflow/json/big_uint.h"

#include <algorithm>

namespace quv::workflow {

BigUInt::BigUInt(std::uint64_t value) {
  while (value != 0) {
    limbs_.push_back(static_cast<std::uint32_t>(value));
    value >>= 32;
  }
}

BigUInt BigUInt::fromLimbs(std::vector<std::uint32_t> limbs) {
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  BigUInt out;
  out.limbs_ = std::move(limbs);
  return out;
}

std::optional<BigUInt> BigUInt::fromDecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // For "000" the search finds nothing and gives npos; the clamp turns that into 3, all digits go,
  // and the result is zero without limbs.
  const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
  digits.remove_prefix(first);
  BigUInt out;
  // About 3.33 bits a digit.
  out.limbs_.reserve(digits.size() / 9 + 1);
  static constexpr std::uint32_t kPowers[] = {1,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};
  std::size_t at = 0;
  while (at < digits.size()) {
    // The first step takes what is left over from whole groups of nine, so every later one takes nine.
    const std::size_t take = at == 0 && digits.size() % 9 != 0 ? digits.size() % 9 : 9;
    std::uint32_t chunk = 0;
    for (std::size_t i = 0; i < take; ++i) chunk = chunk * 10 + static_cast<std::uint32_t>(digits[at + i] - '0');
    // "1234567890123" has 13 digits: the first step takes 13 % 9 = 4 and gives 1234, the second
    // computes 1234 × 10^9 + 567890123.
    out.multiplyAdd(kPowers[take], chunk);
    at += take;
  }
  return out;
}

std::string BigUInt::canonicalInteger(std::string_view literal) {
  const bool negative = literal.starts_with('-');
  literal.remove_prefix(std::min(literal.find_first_not_of('-'), literal.size()));
  literal.remove_prefix(std::min(literal.find_first_not_of('0'), literal.size()));
  if (literal.empty()) return "0";
  std::string out;
  out.reserve(literal.size() + 1);
  if (negative) out.push_back('-');
  out.append(literal);
  return out;
}

BigUInt BigUInt::shiftedLeft(long long bits) const {
  if (isZero() || bits <= 0) return *this;
  const auto whole = static_cast<std::size_t>(bits / 32);
  const unsigned part = static_cast<unsigned>(bits % 32);
  BigUInt out;
  out.limbs_.assign(whole, 0);
  out.limbs_.reserve(whole + limbs_.size() + 1);
  std::uint32_t carry = 0;
  for (const std::uint32_t limb : limbs_) {
    // A whole-limb shift needs its own branch, because shifting a 32-bit value right by 32 - 0
    // would be undefined.
    if (part == 0) {
      out.limbs_.push_back(limb);
    } else {
      out.limbs_.push_back((limb << part) | carry);
      carry = limb >> (32 - part);
    }
  }
  if (carry != 0) out.limbs_.push_back(carry);
  return out;
}

void BigUInt::multiplyAdd(std::uint32_t factor, std::uint32_t addend) {
  std::uint64_t carry = addend;
  for (std::uint32_t& limb : limbs_) {
    // Even (2^32-1) × (2^32-1) + (2^32-1) stays below 2^64, so the sum cannot overflow and the new
    // carry fits in 32 bits.
    const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
    limb = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
}

std::strong_ordering operator<=>(const BigUInt& a, const BigUInt& b) {
  // Comparing the counts first is only right because no number has a zero limb at the top.
  if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() <=> b.limbs_.size();
  for (std::size_t i = a.limbs_.size(); i-- > 0;) {
    if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] <=> b.limbs_[i];
  }
  return std::strong_ordering::equal;
}

}  // namespace quv::workflow
