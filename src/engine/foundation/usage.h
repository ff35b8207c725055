// Usage: the tokens and cost of model calls. Only the two counts and the cost are stored; the cache
// counts live in memory for the run that produced them.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "engine/json/decode_error.h"
#include "engine/json/json_value.h"

namespace quv {

struct Usage {
  std::int64_t inputTokens = 0;
  std::int64_t outputTokens = 0;
  std::optional<double> costUSD;
  std::int64_t cacheReadTokens = 0;
  std::int64_t cacheWriteTokens = 0;

  friend bool operator==(const Usage&, const Usage&) = default;
};

// Sums every count (saturating at the 64-bit limits); the cost is absent only when both sides lack one.
Usage operator+(const Usage& left, const Usage& right);
Usage& operator+=(Usage& left, const Usage& right);

// {"input_tokens", "output_tokens", "cost_usd" when known}.
JSONValue toJSON(const Usage& usage);
std::expected<Usage, DecodeError> usageFromJSON(const JSONValue& json);

}  // namespace quv
