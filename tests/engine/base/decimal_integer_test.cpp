/*
 * Runs a table of texts through decimalInteger(), which gives a signed 64-bit value only when the
 * whole text is an optional single sign followed by digits.
 */
#include "engine/base/decimal_integer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace quv {
namespace {

TEST(DecimalInteger, TakesASignedNumberAndNothingElse) {
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"+42", 42},
      {"-42", -42},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},  // one past the range
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"++1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"0x10", std::nullopt},
  };
  // Comparing optionals checks refusal and value together; the quotes in the message make empty
  // text and stray spaces visible.
  for (const Case& c : cases) EXPECT_EQ(decimalInteger(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace quv
