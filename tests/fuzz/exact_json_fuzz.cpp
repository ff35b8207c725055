// The exact JSON parser on arbitrary bytes: it never crashes or hangs, a refusal is one message with an
// offset inside the input, and every parsed value equals itself (structurally, as Python and as JSON
// Schema compare), renders, copies to an equal value, and orders its numbers antisymmetrically. The input is
// refused as "invalid UTF-8" exactly when the text kit finds it ill-formed or it holds a zero byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/base/text.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace {

using namespace quv::workflow;

void check(bool condition, const char* what, std::string_view input) {
  if (!condition) {
    std::fprintf(stderr, "exact json fuzz: %s\ninput: %.*s\n", what, static_cast<int>(input.size()), input.data());
    std::abort();
  }
}

void exercise(std::string_view input) {
  auto value = JSONV::decode(input);
  const bool illFormed = !quv::text::isValidUTF8(input) ||
                         (!input.empty() && std::memchr(input.data(), 0, input.size()) != nullptr);
  check(illFormed == (!value && value.error().fault == JSONDecodeFault::invalidUTF8),
        "the UTF-8 verdict differs from the text kit's", input);
  if (!value) {
    const JSONDecodeFailure& failure = value.error();
    check(!failure.description.empty(), "a refusal without a message", input);
    check(!failure.offset || *failure.offset <= input.size(), "an offset past the input", input);
    return;
  }
  const JV& v = *value;
  check(v == v, "a value differs from itself", input);
  check(JSONV::equal(v, v), "a value is not equal to itself", input);
  check(JSONV::schemaEqual(v, v), "a value is not schema-equal to itself", input);
  const std::string repr = JSONV::repr(v);
  check(!repr.empty(), "an empty repr", input);
  const JV copy = v;
  check(copy == v && JSONV::repr(copy) == repr, "a copy differs", input);
  if (const JArray* elements = v.array()) {
    for (std::size_t i = 0; i + 1 < elements->size(); ++i) {
      const auto ab = compareValues((*elements)[i], (*elements)[i + 1]);
      const auto ba = compareValues((*elements)[i + 1], (*elements)[i]);
      check(ab.has_value() == ba.has_value() && (!ab || *ab == -*ba), "an order that is not antisymmetric", input);
      if (ab) check((*ab == 0) == JSONV::equal((*elements)[i], (*elements)[i + 1]), "order and equality disagree", input);
    }
  }
}

// A document the bytes choose from pieces that are easy to get wrong, so that deep values, long numbers,
// escapes and surrogates are parsed often, not only refused.
std::string document(const uint8_t* data, size_t size) {
  static constexpr const char* kPieces[] = {
      "[",   "]",      "{",          "}",           ",",          ":",         "\"k\"",     "\"\\uD83D\\uDE00\"",
      "0",   "-0",     "1.50",       "1E+02",       "1e400",      "-1e-400",   "true",      "null",
      " ",   "\"\\u0000\"", "\"\\uDE00\"", "\"\\uD83Dx\"", "12345678901234567890123456789", "0.1", "2.5e-324",
      "[[[[[[[[", "]]]]]]]]", "\"\xC3\xA9\"", "\"e\xCC\x81\"", "9007199254740993", "9007199254740992.0", "false",
  };
  std::string out;
  for (size_t i = 0; i < size; ++i) out += kPieces[data[i] % std::size(kPieces)];
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  exercise(std::string_view(reinterpret_cast<const char*>(data), size));
  exercise(document(data, size));
  return 0;
}
