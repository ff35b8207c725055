/*
 * Works out what a call costs and writes dollar amounts as text; an amount is first rounded to
 * whole ten-thousandths, so its digits come from integer arithmetic.
 */
#include "engine/providers/model_pricing.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "engine/base/grouped_digits.h"

namespace quv {

double ModelPricing::cost(std::int64_t inputTokens, std::int64_t outputTokens) const {
  return (static_cast<double>(inputTokens) * input + static_cast<double>(outputTokens) * output) / 1'000'000.0;
}

JSONValue ModelPricing::json() const { return JSONObject{{"in", input}, {"out", output}}; }

std::string ModelPricing::format(double amount) {
  // Ten-thousandths, halves away from zero, held as a magnitude so the sign never reaches the digits.
  const double scaled = std::round(amount * 10'000.0);
  // An amount that rounds to zero loses its sign: -0.00001 scales to -0.0, which is not below 0,
  // and gives "$0.0000".
  const bool negative = scaled < 0;
  // As a double this is 2^63, so the >= below catches each magnitude beyond the signed range
  // before the cast.
  constexpr double limit = 9'223'372'036'854'775'807.0;
  const double magnitude = std::isnan(scaled) ? 0 : std::fabs(scaled);
  const std::uint64_t n =
      magnitude >= limit ? std::numeric_limits<std::int64_t>::max() : static_cast<std::uint64_t>(magnitude);
  const std::uint64_t dollars = n / 10'000;
  const std::uint64_t fraction = n % 10'000;

  return fmt::format("{}${}.{:04d}", negative ? "-" : "", text::groupedDigits(dollars), fraction);
}

std::string ModelPricing::estimate(double amount) { return "\u2248" + format(amount); }

}  // namespace quv
