// ExactNumber: the exact binary value of a JSON number, (-1 if negative) × magnitude × 2^-shift, so that an
// integer literal of any length and the exact value of a double are ordered without losing precision.
#pragma once

#include <optional>
#include <string_view>

#include "engine/workflow/json/big_uint.h"

namespace quv::workflow {

struct ExactNumber {
  bool negative = false;  // never true for zero
  BigUInt magnitude;
  long long shift = 0;  // 0 or more; values are not reduced

  // Negative when the text begins with "-"; every leading "-" is skipped and the rest must be decimal
  // digits; shift 0. The literal -0 is plain zero.
  static std::optional<ExactNumber> fromIntegerLiteral(std::string_view literal);
  // A finite double's IEEE-754 fields taken as they are; -0.0 is plain zero.
  static ExactNumber fromDouble(double value);

  // -1, 0 or +1: the signs first, then the magnitudes brought to the larger shift.
  static int compare(const ExactNumber& a, const ExactNumber& b);

  friend bool operator==(const ExactNumber&, const ExactNumber&) = default;
};

}  // namespace quv::workflow
