// Python's repr, str and strip, and the JSON string writer, byte for byte.
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/go_quote.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow {
namespace {

// Compares the rendering of JSON values and strings with literal expected text. JSON text goes
// through the decoder and then repr, while doubles and raw strings go straight to floatRepr and
// strRepr, and encodeString is held to its own table. A document the decoder refuses comes back
// from the helper as "refused: ..." text, so the comparison fails with the reason shown.
std::string reprOf(std::string_view text) {
  auto value = JSONV::decode(text);
  return value ? JSONV::repr(*value) : "refused: " + value.error().describe();
}

TEST(JSONVRepr, RendersValuesAsPythonPrintsThem) {
  struct Case {
    std::string json;
    std::string repr;
  };
  // A literal without a fraction or exponent keeps its digits whatever its size, while
  // 123456789012345678.0 goes through a double and prints as 1.2345678901234568e+17. For the same
  // reason -0 loses its sign as an integer and -0.0 keeps it as a float.
  const Case cases[] = {
      {R"({"b":[1,2.50,-0,1E2],"a":null,"c":true})", "{'b': [1, 2.5, 0, 100.0], 'a': None, 'c': True}"},
      {"12345678901234567890123", "12345678901234567890123"},
      {"-12345678901234567890123", "-12345678901234567890123"},
      {"-0", "0"},
      {"[1e400, -1e400, 0.1, 1e-7, -0.0, 0e5]", "[inf, -inf, 0.1, 1e-07, -0.0, 0.0]"},
      {"123456789012345678", "123456789012345678"},
      {"123456789012345678.0", "1.2345678901234568e+17"},
      {"[]", "[]"},
      {"{}", "{}"},
      {R"([[],{},[[]],{"":{}}])", "[[], {}, [[]], {'': {}}]"},
      {R"({"it's":"say \"hi\""})", R"({"it's": 'say "hi"'})"},
      {R"("tab\there")", R"('tab\there')"},
  };
  for (const Case& c : cases) EXPECT_EQ(reprOf(c.json), c.repr) << c.json;
}

TEST(JSONVRepr, FloatsTakeTheShortestFormInPythonLayout) {
  struct Case {
    double x;
    const char* text;
  };
  // The layout switches at both ends: 1e15 is written out with .0 and 1e16 takes an exponent,
  // 0.0001 stays and 0.00001 becomes 1e-05 with two exponent digits. 9007199254740993.0 has no
  // double of its own and is already ...992 when floatRepr gets it.
  const Case cases[] = {
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5, "1.5"},
      {100.0, "100.0"},
      {1e300, "1e+300"},
      {1e22, "1e+22"},
      {123456.789, "123456.789"},
      {-2.5e-8, "-2.5e-08"},
      {9007199254740993.0, "9007199254740992.0"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  // Comparing texts also tells -0.0 from 0.0 and matches nan, which == on the doubles could not
  // do.
  for (const Case& c : cases) EXPECT_EQ(JSONV::floatRepr(c.x), c.text) << c.text;
}

TEST(JSONVRepr, QuotesTextsAsPython) {
  struct Case {
    std::string text;
    std::string repr;
  };
  const Case cases[] = {
      {"it's", R"("it's")"},
      {"it's \"x\"", R"('it\'s "x"')"},
      {"say \"x\"", R"('say "x"')"},
      {"a\tb\nc\rd\\e", R"('a\tb\nc\rd\\e')"},
      {"\xC2\xA0", R"('\xa0')"},
      {"\xE2\x80\x8B", R"('\u200b')"},
      {"\xF0\x9F\x98\x80", "'\xF0\x9F\x98\x80'"},
      {"\xEE\x80\x80", R"('\ue000')"},
      {"\xF4\x8F\xBF\xBF", R"('\U0010ffff')"},
      {"\x7F", R"('\x7f')"},
      {"\x01\x1F", R"('\x01\x1f')"},
      {" ", "' '"},
      {"\xE3\x80\x80", R"('\u3000')"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"('\u2028\u2029')"},
      {"\xC2\xAD", R"('\xad')"},  // soft hyphen: a format character
      {"\xED\x95\x9C\xEA\xB8\x80 caf\xC3\xA9", "'\xED\x95\x9C\xEA\xB8\x80 caf\xC3\xA9'"},
      {"", "''"},
  };
  for (const Case& c : cases) EXPECT_EQ(JSONV::strRepr(c.text), c.repr) << c.text;
}

TEST(JSONVRepr, StrAndStrip) {
  EXPECT_EQ(JSONV::str(JV("abc")), "abc");
  EXPECT_EQ(JSONV::str(JV::number("1.0")), "1.0");
  EXPECT_EQ(JSONV::str(JV()), "None");
  EXPECT_EQ(JSONV::str(JV(JArray{JV("a")})), "['a']");

  EXPECT_EQ(JSONV::strip("\x1F\xE3\x80\x80\n x y \n\xE3\x80\x80\x1F"), "x y");
  // U+200B has no width but is not white space to Python, so it stays at both ends.
  EXPECT_EQ(JSONV::strip("\xE2\x80\x8B" "x" "\xE2\x80\x8B"), "\xE2\x80\x8B" "x" "\xE2\x80\x8B");
  EXPECT_EQ(JSONV::strip("\xC2\x85\xC2\xA0\t\x0B\x0C x\x1C\x1D\x1E"), "x");
  EXPECT_EQ(JSONV::strip(" \t\n"), "");
  EXPECT_EQ(JSONV::strip(""), "");
  EXPECT_TRUE(JSONV::isSpace(0x1C));
  EXPECT_TRUE(JSONV::isSpace(0x2029));
  EXPECT_FALSE(JSONV::isSpace(0x200B));
  EXPECT_FALSE(JSONV::isSpace(0xFEFF));
}

TEST(JSONIndent, EncodesOneStringLiteral) {
  struct Case {
    std::string text;
    std::string literal;
  };
  // U+2028 and U+2029 are escaped although JSON allows them raw, while U+202A, U+007F, the slash
  // and <, > and & pass unchanged. The NUL case gives its length, since a plain literal would end
  // there and be empty.
  const Case cases[] = {
      {"\t\"\x1F\xE2\x80\xA8\xED\x95\x9C", R"("\t\"\u001f\u2028)" "\xED\x95\x9C\""},
      {"\b\f\n\r\\", R"("\b\f\n\r\\")"},
      {"\x01\x1B", R"("\u0001\u001b")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x7F/<>&", "\"\x7F/<>&\""},
      {"\xE2\x80\xA9\xE2\x80\xAA", "\"\\u2029\xE2\x80\xAA\""},
      {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 text", "\"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 text\""},
      {"", R"("")"},
  };
  for (const Case& c : cases) EXPECT_EQ(JSONIndent::encodeString(c.text), c.literal) << c.text;
}

TEST(JSONIndent, GoQuoteOfTheSchemaMessagesStaysAsDefined) {
  // A tab, a double quote and U+0001: \t, \" and \x01 between double quotes.
  EXPECT_EQ(text::goQuote("\t\"\x01"), R"("\t\"\x01")");
}

}  // namespace
}  // namespace quv::workflow
