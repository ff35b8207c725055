#include "engine/foundation/usage.h"

#include <limits>

#include "engine/foundation/record_decoding.h"

namespace quv {

namespace {

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

Usage operator+(const Usage& left, const Usage& right) {
  Usage sum;
  sum.inputTokens = saturatingAdd(left.inputTokens, right.inputTokens);
  sum.outputTokens = saturatingAdd(left.outputTokens, right.outputTokens);
  sum.cacheReadTokens = saturatingAdd(left.cacheReadTokens, right.cacheReadTokens);
  sum.cacheWriteTokens = saturatingAdd(left.cacheWriteTokens, right.cacheWriteTokens);
  if (left.costUSD || right.costUSD) sum.costUSD = left.costUSD.value_or(0) + right.costUSD.value_or(0);
  return sum;
}

Usage& operator+=(Usage& left, const Usage& right) { return left = left + right; }

JSONValue toJSON(const Usage& usage) {
  JSONObject o;
  o["input_tokens"] = static_cast<long long>(usage.inputTokens);
  o["output_tokens"] = static_cast<long long>(usage.outputTokens);
  if (usage.costUSD) o["cost_usd"] = *usage.costUSD;
  return JSONValue(std::move(o));
}

std::expected<Usage, DecodeError> usageFromJSON(const JSONValue& json) {
  return record_decoding::usage(json::ValueView(json));
}

}  // namespace quv
