/*
 * Adds usages field by field and turns them to and from JSON, leaving the reading to
 * record_decoding. The cache counts take part in sums but are not written by toJSON.
 */
#include "engine/foundation/usage.h"

#include "engine/base/saturating.h"
#include "engine/foundation/record_decoding.h"

namespace quv {

Usage operator+(const Usage& left, const Usage& right) {
  Usage sum;
  sum.inputTokens = saturatingAdd(left.inputTokens, right.inputTokens);
  sum.outputTokens = saturatingAdd(left.outputTokens, right.outputTokens);
  sum.cacheReadTokens = saturatingAdd(left.cacheReadTokens, right.cacheReadTokens);
  sum.cacheWriteTokens = saturatingAdd(left.cacheWriteTokens, right.cacheWriteTokens);
  // An absent cost counts as 0 once the other side has one: none plus 0.5 gives 0.5. None plus
  // none stays absent, so an unknown cost does not turn into 0.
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
