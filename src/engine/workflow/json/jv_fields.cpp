/*
 * Reads one JObject's members as C++ values. Every read by key goes through member(), which looks
 * the key up and hands out nullptr for an absent or null member, or once failure_ is set. The
 * reader then asks the value for the payload it wants and calls fail() when the type differs.
 * Required readers other than value() first call member() to report absence, then leave the type
 * check to their optional counterpart. The object is held by pointer, so it must outlive the
 * reader.
 */
#include "engine/workflow/json/jv_fields.h"

#include <cstddef>

namespace quv::workflow {

namespace {

// Compares characters directly, so neither the locale nor a negative char can change the answer.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Gathers the digits without the point and keeps the power of ten apart: 1.50e1 gives digits 150
// and scale 1 - 2 = -1, one trailing zero is dropped, and the result is 15.
std::optional<std::int64_t> JVFields::wholeInteger(const JNumber& number) {
  const std::string_view text = number.literal;
  std::size_t at = 0;
  const bool negative = at < text.size() && text[at] == '-';
  if (negative) ++at;
  std::string digits;  // the integer and fraction digits, without the point
  long long fraction = 0;
  const std::size_t intStart = at;
  while (at < text.size() && isDigit(text[at])) digits += text[at++];
  if (at == intStart) return std::nullopt;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t fracStart = at;
    while (at < text.size() && isDigit(text[at])) digits += text[at++];
    if (at == fracStart) return std::nullopt;
    fraction = static_cast<long long>(at - fracStart);
  }
  long long exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool expNegative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) expNegative = text[at++] == '-';
    const std::size_t expStart = at;
    while (at < text.size() && isDigit(text[at])) {
      // Beyond a million either way the value is zero, fractional or far outside 64 bits: the cap keeps
      // that answer and the sum below from overflowing.
      if (exponent < 1000000) exponent = exponent * 10 + (text[at] - '0');
      // Digits past the cap are still consumed, since the whole literal must be used up below.
      ++at;
    }
    if (at == expStart) return std::nullopt;
    if (expNegative) exponent = -exponent;
  }
  // JNumber wraps text unchecked, so a tail as in 5x has to be rejected here.
  if (at != text.size()) return std::nullopt;

  const std::size_t first = digits.find_first_not_of('0');
  // Zero leaves early whatever its exponent, so the steps below can rely on a nonzero first digit.
  if (first == std::string::npos) return 0;
  digits.erase(0, first);
  long long scale = exponent - fraction;  // value = digits × 10^scale
  // The nonzero first digit ends this loop before digits can run empty: 5e-1 stops at the 5.
  while (scale < 0) {
    if (digits.back() != '0') return std::nullopt;  // a fraction is left
    digits.pop_back();
    ++scale;
  }
  // With leading zeros gone this sum is the value's decimal length: 1e18 has 19 digits and passes,
  // 1e19 has 20 and does not. It also keeps the zeros appended next to at most 18.
  if (static_cast<long long>(digits.size()) + scale > 19) return std::nullopt;
  digits.append(static_cast<std::size_t>(scale), '0');
  unsigned long long magnitude = 0;
  for (char c : digits) {
    const unsigned long long next = magnitude * 10 + static_cast<unsigned>(c - '0');
    if (next / 10 != magnitude) return std::nullopt;
    magnitude = next;
  }
  constexpr unsigned long long kLimit = 1ULL << 63;
  if (negative) {
    if (magnitude > kLimit) return std::nullopt;
    // 2^63 has no positive int64_t to negate, so the minimum is returned directly.
    return magnitude == kLimit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude >= kLimit) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

void JVFields::fail(std::string_view key, std::string_view what) {
  if (failure_) return;
  // The caller's text brings its own separator, as in " is missing" or ": expected an object".
  failure_ = "key \"" + std::string(key) + "\"" + std::string(what);
}

const JV* JVFields::member(std::string_view key, bool required) {
  if (failure_) return nullptr;
  const JV* found = (*object_)[key];
  if (found != nullptr && !found->isNull()) return found;
  if (required) fail(key, " is missing");
  return nullptr;
}

const JV* JVFields::value(std::string_view key) { return member(key, true); }

const JObject* JVFields::optionalObject(std::string_view key) {
  const JV* found = member(key, false);
  if (found == nullptr) return nullptr;
  if (const JObject* object = found->object()) return object;
  fail(key, ": expected an object");
  return nullptr;
}

void JVFields::failNested(std::string_view key, std::string_view fault) { fail(key, ": " + std::string(fault)); }

// There is no range check: 1e400 arrives as infinity without a failure.
std::optional<double> JVFields::optionalNumber(std::string_view key) {
  const JV* found = member(key, false);
  if (found == nullptr) return std::nullopt;
  if (const JNumber* n = found->number()) return n->floatValue();
  fail(key, ": expected a number");
  return std::nullopt;
}

std::optional<std::string> JVFields::optionalString(std::string_view key) {
  const JV* found = member(key, false);
  if (found == nullptr) return std::nullopt;
  if (const std::string* s = found->string()) return *s;
  fail(key, ": expected a string");
  return std::nullopt;
}

// An empty string may be the stored value or the mark of a failure; ok() tells them apart.
std::string JVFields::string(std::string_view key) {
  if (member(key, true) == nullptr) return {};
  return optionalString(key).value_or(std::string());
}

std::optional<std::int64_t> JVFields::optionalInteger(std::string_view key) {
  const JV* found = member(key, false);
  if (found == nullptr) return std::nullopt;
  if (const JNumber* n = found->number()) {
    // A fractional or too large number falls through to the same fault as a non-number.
    if (auto whole = wholeInteger(*n)) return whole;
  }
  fail(key, ": expected an integer");
  return std::nullopt;
}

std::int64_t JVFields::integer(std::string_view key) {
  if (member(key, true) == nullptr) return 0;
  return optionalInteger(key).value_or(0);
}

std::optional<bool> JVFields::optionalBoolean(std::string_view key) {
  const JV* found = member(key, false);
  if (found == nullptr) return std::nullopt;
  if (const bool* b = found->boolean()) return *b;
  fail(key, ": expected a boolean");
  return std::nullopt;
}

bool JVFields::boolean(std::string_view key) {
  if (member(key, true) == nullptr) return false;
  return optionalBoolean(key).value_or(false);
}

// An empty array gives an empty list, not nullopt. A null element is a fault, unlike a null
// member.
std::optional<std::vector<std::string>> JVFields::optionalStrings(std::string_view key) {
  const JV* found = member(key, false);
  if (found == nullptr) return std::nullopt;
  const JArray* items = found->array();
  if (items == nullptr) {
    fail(key, ": expected an array of strings");
    return std::nullopt;
  }
  std::vector<std::string> out;
  out.reserve(items->size());
  for (const JV& item : *items) {
    const std::string* s = item.string();
    if (s == nullptr) {
      fail(key, ": expected an array of strings");
      return std::nullopt;
    }
    out.push_back(*s);
  }
  return out;
}

std::vector<std::string> JVFields::strings(std::string_view key) {
  if (member(key, true) == nullptr) return {};
  return optionalStrings(key).value_or(std::vector<std::string>());
}

}  // namespace quv::workflow
