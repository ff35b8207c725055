// The byte-walking re-layout of JSON text and the hand writer of one JSON string literal.
#include <gtest/gtest.h>

#include <string>

#include "engine/workflow/json/json_indent.h"

namespace quv::workflow {
namespace {

// The seven lines are the two outer braces, a, b, the opening of c, d and the closing of c. The
// empty array takes no line of its own.
TEST(JSONIndentLayout, SevenLinesForANestedObjectWrittenWithoutWhitespace) {
  EXPECT_EQ(JSONIndent::indent(R"({"a":1,"b":[],"c":{"d":"x"}})").value(),
            "{\n  \"a\": 1,\n  \"b\": [],\n  \"c\": {\n    \"d\": \"x\"\n  }\n}");
}

TEST(JSONIndentLayout, KeepsEveryTokenAsWritten) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {R"({"z":1.0,"a":1e2,"m":-0})", "{\n  \"z\": 1.0,\n  \"a\": 1e2,\n  \"m\": -0\n}"},
      {R"(["\u00e9", "a\"b\\", "x, y: {z}"])", "[\n  \"\\u00e9\",\n  \"a\\\"b\\\\\",\n  \"x, y: {z}\"\n]"},
      {" \t[ ]\r\n", "[]"},
      {"{ \n }", "{}"},
      {"[[ ],{\t}]", "[\n  [],\n  {}\n]"},
      {"true", "true"},
      {"\"s\"", "\"s\""},
      {"{\"k\" : null ,\"é\":false}", "{\n  \"k\": null,\n  \"é\": false\n}"},
  };
  for (const auto& c : cases) EXPECT_EQ(JSONIndent::indent(c.in).value(), c.out) << c.in;
}

TEST(JSONIndentLayout, TextThatIsNotJSONFailsWithTheParsersText) {
  const auto none = JSONIndent::indent("");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "contract is not JSON: unexpected end of JSON input");
  const auto broken = JSONIndent::indent("{\"a\" 1}");
  ASSERT_FALSE(broken);
  // Compares only the start, because the parser's text goes on with the offset.
  EXPECT_TRUE(broken.error().starts_with("contract is not JSON: expected ':'")) << broken.error();
  EXPECT_FALSE(JSONIndent::indent("[1] [2]"));
  // JSON whitespace only is dropped at the ends: a vertical tab is not.
  EXPECT_FALSE(JSONIndent::indent("\v[]"));
}

TEST(JSONIndentString, EscapesAsTheTableSays) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The row with a NUL passes its length of 3, since a plain literal would end at the first byte.
  const Case cases[] = {
      {"\t\"\x1f\u2028한", "\"\\t\\\"\\u001f\\u2028한\""},
      {"\b\f\n\r\\", "\"\\b\\f\\n\\r\\\\\""},
      {std::string("\x00\x1b\x01", 3), "\"\\u0000\\u001b\\u0001\""},
      {"\u2029/\x7f<>&é", "\"\\u2029/\x7f<>&é\""},
      {"", "\"\""},
      {"\u2027\u202a", "\"\u2027\u202a\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JSONIndent::encodeString(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quv::workflow
