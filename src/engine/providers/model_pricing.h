// ModelPricing: a model's price in US dollars per million tokens, with the cost of a call and the dollar
// texts the status and context reports show.
#pragma once

#include <cstdint>
#include <string>

#include "engine/json/json_value.h"

namespace quv {

struct ModelPricing {
  double input = 0;   // dollars per 1,000,000 input tokens
  double output = 0;  // dollars per 1,000,000 output tokens

  // (input tokens × input + output tokens × output) ÷ 1,000,000.
  double cost(std::int64_t inputTokens, std::int64_t outputTokens) const;
  // {"in": input, "out": output}
  JSONValue json() const;

  // "$" and the amount rounded to ten-thousandths, dollars grouped by "," ("$1,234,567.8910"). A negative
  // amount is written with "-" before the "$"; amounts beyond the 64-bit range of ten-thousandths are
  // clamped to it.
  static std::string format(double amount);
  // "≈" followed by the format text.
  static std::string estimate(double amount);

  friend bool operator==(const ModelPricing&, const ModelPricing&) = default;
};

}  // namespace quv
