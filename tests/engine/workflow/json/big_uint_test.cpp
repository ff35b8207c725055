// The linear order of long literals checked against the plain path: magnitudes built digit by digit
// (value × 10 + digit) and every comparison done on exact binary values brought to a common shift.
#include <charconv>
#include <cmath>
#include <cstring>
#include <bit>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "engine/workflow/json/big_uint.h"
#include "engine/workflow/json/exact_number.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow {
namespace {

// Slow, simple arithmetic gives the answers that BigUInt and compareValues must match.
// plainCompare turns each operand into an exact number or an infinity, reading integer digits
// through digitByDigit, and the last test expects the same order from compareValues in both
// directions. Literals supplies the random operands, and decimal lets it write the exact value of
// a double as integer text. The generator has a fixed seed, so the operands depend on the order of
// the draws. digitByDigit gives no value for empty text or a non-digit, so signs must be stripped
// first.
std::optional<BigUInt> digitByDigit(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  BigUInt value;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value.multiplyAdd(10, static_cast<std::uint32_t>(c - '0'));
  }
  return value;
}

// Decimal digits of a value, by repeated division by 10^9.
std::string decimal(BigUInt value) {
  std::vector<std::uint32_t> limbs = value.limbs();
  std::string out;
  while (!limbs.empty()) {
    std::uint64_t remainder = 0;
    // Limbs are stored lowest first, so the division runs from the last one down. The remainder
    // stays below 10^9, so each quotient fits in 32 bits. For {0, 1}, which is 4294967296, the
    // pass leaves quotient 4 and remainder 294967296.
    for (std::size_t i = limbs.size(); i-- > 0;) {
      const std::uint64_t current = (remainder << 32) | limbs[i];
      limbs[i] = static_cast<std::uint32_t>(current / 1000000000);
      remainder = current % 1000000000;
    }
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    std::string group = std::to_string(remainder);
    // Only the leading group may be short. For 1000000007 the first remainder is 7 and must become
    // 000000007 before the 1 goes in front, or the text would read 17.
    if (!limbs.empty()) group.insert(0, 9 - group.size(), '0');
    out.insert(0, group);
  }
  return out.empty() ? "0" : out;
}

// The order by the plain path, step by step.
std::optional<int> plainCompare(const JV& a, const JV& b) {
  struct Side {
    std::optional<ExactNumber> exact;
    // Counts only while exact is unset: 1 or -1 puts the side beyond every finite value, and 0
    // means that it has no order.
    int infinity = 0;
  };
  auto side = [](const JV& v) -> std::optional<Side> {
    if (const bool* flag = v.boolean()) return Side{ExactNumber{false, BigUInt(*flag ? 1 : 0), 0}, 0};
    const JNumber* n = v.number();
    if (!n) return std::nullopt;
    if (n->isInt()) {
      std::string_view text = n->literal;
      const bool negative = text.starts_with('-');
      while (text.starts_with('-')) text.remove_prefix(1);
      if (auto magnitude = digitByDigit(text)) {
        // Zero drops its sign, so that -0 and 0 compare as equal.
        return Side{ExactNumber{negative && !magnitude->isZero(), *magnitude, 0}, 0};
      }
      return Side{std::nullopt, negative ? -1 : 1};
    }
    const double f = n->floatValue();
    if (std::isfinite(f)) return Side{ExactNumber::fromDouble(f), 0};
    // NaN gets no exact value and infinity 0, which the check below turns into no order at all.
    return Side{std::nullopt, std::isinf(f) ? (f > 0 ? 1 : -1) : 0};
  };
  const auto x = side(a), y = side(b);
  if (!x || !y || (!x->exact && x->infinity == 0) || (!y->exact && y->infinity == 0)) return std::nullopt;
  // Two infinities are equal when their signs agree; otherwise the sign of x decides, so 1 against
  // -1 gives 1.
  if (!x->exact && !y->exact) return x->infinity == y->infinity ? 0 : x->infinity;
  if (!x->exact) return x->infinity;
  if (!y->exact) return -y->infinity;
  return ExactNumber::compare(*x->exact, *y->exact);
}

class Literals {
 public:
  std::string digits(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<char>('0' + rng_() % 10));
    return out;
  }
  // Integer texts up to 2,000 digits around the double range's edges, with signs and leading zeros.
  std::string integer() {
    static constexpr std::size_t kLengths[] = {1, 2, 15, 16, 17, 308, 309, 310, 400, 2000};
    const std::size_t length = rng_() % 3 == 0 ? kLengths[rng_() % std::size(kLengths)] : 1 + rng_() % 2000;
    std::string text = digits(length);
    if (rng_() % 8 == 0) text.insert(0, std::string(1 + rng_() % 3, '0'));
    if (rng_() % 2) text.insert(0, "-");
    return text;
  }
  // A double from random bits (any exponent), as its shortest text.
  double real() {
    for (;;) {
      const double d = std::bit_cast<double>(static_cast<std::uint64_t>(rng_()));
      if (std::isfinite(d)) return d;
    }
  }
  std::string realText(double d) {
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double.
    // It adds no terminating zero, so the string is cut at the returned end.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::scientific).ptr;
    return std::string(buffer, end);
  }
  // An integer literal that is exactly the value of a double, or one off from it.
  std::pair<std::string, std::string> integerOfDouble() {
    // Up to the top of the range, where integers have 309 digits.
    const auto significand = static_cast<double>((1u << 19) + rng_() % (1u << 19));
    // The exponent is never negative, so the value is whole. The largest, (2^20 - 1) × 2^1004,
    // lies below 2^1024 and stays finite.
    const auto exponent = static_cast<int>(rng_() % 3 == 0 ? 995 + rng_() % 10 : rng_() % 1005);
    double d = std::ldexp(significand, exponent);
    if (rng_() % 2) d = -d;
    const ExactNumber exact = ExactNumber::fromDouble(d);
    std::string text = decimal(exact.magnitude);
    // The last digit moves by one without a carry, so the length stays: 4 becomes 5, and 9 becomes
    // 8. Beyond 2^54 the changed literal still rounds to the same double, and only an exact
    // comparison tells the two apart.
    if (rng_() % 3 == 0) text.back() = text.back() == '9' ? '8' : static_cast<char>(text.back() + 1);
    return {(d < 0 ? "-" : "") + text, realText(d)};
  }
  std::mt19937_64& rng() { return rng_; }

 private:
  std::mt19937_64 rng_{149};
};

TEST(BigUInt, NineDigitStepsGiveTheDigitByDigitValue) {
  Literals literals;
  for (int i = 0; i < 400; ++i) {
    const std::string text = literals.digits(1 + literals.rng()() % 2000);
    EXPECT_EQ(BigUInt::fromDecimal(text), digitByDigit(text)) << text.size() << " digits";
  }
  // These sit on the edges where a carry can go wrong: nine digits against ten, and the last value
  // of one 32-bit limb against the first that needs another.
  for (const char* text : {"0", "000", "4294967295", "4294967296", "999999999", "1000000000", "18446744073709551616"}) {
    EXPECT_EQ(BigUInt::fromDecimal(text), digitByDigit(text)) << text;
  }
  EXPECT_EQ(BigUInt::fromDecimal("0")->limbs().size(), 0u);
  EXPECT_EQ(BigUInt::fromDecimal("4294967296")->limbs(), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(BigUInt::fromDecimal(""), std::nullopt);
  EXPECT_EQ(BigUInt::fromDecimal("12a"), std::nullopt);
  EXPECT_EQ(BigUInt::fromDecimal("-1"), std::nullopt);
}

TEST(BigUInt, ShiftsAndOrders) {
  EXPECT_EQ(BigUInt(1).shiftedLeft(64).limbs(), (std::vector<std::uint32_t>{0, 0, 1}));
  // 33 bits are one whole limb and one bit. Doubling 0x80000001 gives 0x100000002, so 2 stays, 1
  // carries into a new limb, and a zero limb goes below.
  EXPECT_EQ(BigUInt(0x80000001u).shiftedLeft(33).limbs(), (std::vector<std::uint32_t>{0, 2, 1}));
  EXPECT_EQ(BigUInt(5).shiftedLeft(0), BigUInt(5));
  EXPECT_EQ(BigUInt(5).shiftedLeft(-3), BigUInt(5));
  EXPECT_TRUE(BigUInt().shiftedLeft(100).isZero());
  EXPECT_LT(BigUInt(0xFFFFFFFFu), BigUInt(std::uint64_t{1} << 32));
  // The highest limb decides: 2^32 + 5 is less than 2 × 2^32 + 4, although its low limb is larger.
  EXPECT_LT(BigUInt::fromLimbs({5, 1}), BigUInt::fromLimbs({4, 2}));
  EXPECT_EQ(BigUInt::fromLimbs({7, 0, 0}), BigUInt(7));
}

TEST(BigUInt, CanonicalIntegerDropsSignsAndZerosNeverConverting) {
  EXPECT_EQ(BigUInt::canonicalInteger("-0"), "0");
  EXPECT_EQ(BigUInt::canonicalInteger("-00"), "0");
  EXPECT_EQ(BigUInt::canonicalInteger("007"), "7");
  EXPECT_EQ(BigUInt::canonicalInteger("--12"), "-12");
  const std::string longDigits = "9" + std::string(4000, '1');
  EXPECT_EQ(BigUInt::canonicalInteger("-" + longDigits), "-" + longDigits);
}

TEST(CompareValues, AgreesWithThePlainPathOnLongLiterals) {
  Literals literals;
  auto check = [](const JV& a, const JV& b) {
    const auto expected = plainCompare(a, b);
    ASSERT_EQ(compareValues(a, b), expected)
        << (a.number() ? a.number()->literal : "bool") << " vs " << (b.number() ? b.number()->literal : "bool");
    // Swapping the operands must negate the order, and a pair without an order must have none
    // either way round.
    ASSERT_EQ(compareValues(b, a), expected ? std::optional<int>(-*expected) : std::nullopt);
  };
  for (int i = 0; i < 300; ++i) {
    const std::string integer = literals.integer();
    // Against another integer: random, the same, the same with one digit changed, a mirror of it.
    check(JV::number(integer), JV::number(literals.integer()));
    check(JV::number(integer), JV::number(integer));
    std::string near = integer;
    // The new last digit is always a digit and differs by one, so the length and all the leading
    // digits agree and only the end can settle the order.
    near.back() = near.back() == '0' ? '1' : static_cast<char>(near.back() - 1);
    check(JV::number(integer), JV::number(near));
    check(JV::number(integer), JV::number(integer.starts_with('-') ? integer.substr(1) : "-" + integer));
    // Against doubles, bools and the infinities.
    const double d = literals.real();
    check(JV::number(integer), JV::number(literals.realText(d)));
    check(JV::number(literals.realText(d)), JV::number(literals.realText(literals.real())));
    check(JV::number(integer), JV(i % 2 == 0));
    check(JV::number(integer), JV::number(i % 2 ? "1e400" : "-1e400"));
    const auto [exactInteger, itsDouble] = literals.integerOfDouble();
    check(JV::number(exactInteger), JV::number(itsDouble));
  }
  // 9007199254740993 is 2^53 + 1, which no double holds; rounding it would make it equal to
  // 9007199254740992.0. The other entries cover signed zeros, values too small or too large for a
  // double, and text that is no number.
  for (const char* literal : {"0", "-0", "1", "-1", "0.0", "-0.0", "5e-324", "1e-400", "1e400", "-1e400", "abc", "-x",
                              "1.7976931348623157e308", "9007199254740993", "9007199254740992.0"}) {
    for (const char* other : {"0", "-0.0", "1", "1e400", "-1e400", "9007199254740993", "x.y"}) {
      check(JV::number(literal), JV::number(other));
    }
    check(JV::number(literal), JV(true));
    check(JV::number(literal), JV(false));
  }
}

}  // namespace
}  // namespace quv::workflow
