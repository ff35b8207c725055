// The strict parser: every refusal with its exact message and offset, and what accepted documents keep
// (member order, repeated keys, literal texts, escapes and surrogates).
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow {
namespace {

using namespace std::string_literals;

// The prefix keeps an accepted document from ever comparing equal to an expected error message,
// and the repr shows what was read.
std::string messageOf(std::string_view input) {
  auto result = JSONV::decode(input);
  return result ? "parsed: " + JSONV::repr(*result) : result.error().describe();
}

// Offsets count bytes, not characters: with a quote, twenty ASCII characters and a two-byte é in
// front, the tab stands at 1 + 20 + 2 = 23. A bad control character is reported at its own offset,
// but a bad escape code just after its letter, so the x at 2 gives 3.
TEST(JSONVDecode, RefusesWithOneMessageAndOffset) {
  // Text that stops early does not always count as an unexpected end: after { a key is expected at
  // 1, and after {"a" a colon at 4, while [ and {"a": do report the end. A leading zero ends the
  // number, so 01 is extra data at the top level and a missing comma inside an array.
  struct Case {
    std::string input;
    const char* message;
  };
  // Inputs holding a NUL carry the s suffix, since a plain literal would be cut there. Some
  // literals are split in two because a hex escape takes in every hex digit that follows it.
  const Case cases[] = {
      {"", "unexpected end of JSON input"},
      {" \t\r\n", "unexpected end of JSON input"},
      {"[", "unexpected end of JSON input"},
      {"[1", "unexpected end of JSON input"},
      {"[1,", "unexpected end of JSON input"},
      {"{\"a\":1", "unexpected end of JSON input"},
      {"{\"a\":", "unexpected end of JSON input"},
      {"\"abc", "unexpected end of JSON input"},
      {"\"ab\\", "unexpected end of JSON input"},
      {"\"a\0b\""s, "invalid UTF-8"},
      {"[1]\0"s, "invalid UTF-8"},
      {"\"\xC0\xAF\"", "invalid UTF-8"},          // overlong
      {"\"\xED\xA0\x80\"", "invalid UTF-8"},      // encoded surrogate
      {"\"\xF4\x90\x80\x80\"", "invalid UTF-8"},  // above U+10FFFF
      {"\"\xE2\x82\"", "invalid UTF-8"},          // cut sequence
      // Ill-formed bytes anywhere outrank every other fault, wherever the parse stops.
      {"[1,]\xFF", "invalid UTF-8"},
      {"\xFF[1,]", "invalid UTF-8"},
      {"{\"a\" 1, \"\xC0\xAF\"}", "invalid UTF-8"},
      {"\"ok\" \xC3", "invalid UTF-8"},
      {"[\"\x01\", \"\xED\xBF\xBF\"]", "invalid UTF-8"},
      {"[\"\x01\"]\0"s, "invalid UTF-8"},
      {"\"0123456789abcdefghij\xFF\"", "invalid UTF-8"},
      {"\"0123456789abcdefghij\xE2\x80\"", "invalid UTF-8"},
      {"\"0123456789abcdefghij\xC3\xA9\tb\"", "invalid control character in string at 23"},
      {"\"\xC3\xA9\xC3\xA9" "0123456789abcdefghij\\q\"", "invalid character in string escape code at 27"},
      {"[\"0123456789abcdefghijklmnopqrstuvwxyz\"", "unexpected end of JSON input"},
      {"\xEF\xBB\xBF{}", "invalid character in value at 0"},
      {"1 2", "extra data after the JSON value"},
      {"01", "extra data after the JSON value"},
      {"nullx", "extra data after the JSON value"},
      {"truex", "extra data after the JSON value"},
      {"[truex]", "expected ',' or ']' at 5"},
      {"[1,]", "invalid character in value at 3"},
      {"{\"a\":1,}", "object key is not a string at 7"},
      {"{\"a\" 1}", "expected ':' at 5"},
      {"{\"a\"", "expected ':' at 4"},
      {"[1 2]", "expected ',' or ']' at 3"},
      {"{\"a\":1 \"b\":2}", "expected ',' or '}' at 7"},
      {"{", "object key is not a string at 1"},
      {"{1:2}", "object key is not a string at 1"},
      {"{\"a\":1, ", "object key is not a string at 8"},
      {"[01]", "expected ',' or ']' at 2"},
      {"-", "invalid number at 1"},
      {"-a", "invalid character in value at 1"},
      {"1.", "invalid number at 2"},
      {"1.e5", "invalid number at 2"},
      {"1e", "invalid number at 2"},
      {"1e+", "invalid number at 3"},
      {"[1E-x]", "invalid number at 4"},
      {"+1", "invalid character in value at 0"},
      {".5", "invalid character in value at 0"},
      {"]", "invalid character in value at 0"},
      {"nul", "invalid literal at 0"},
      {"[tru]", "invalid literal at 1"},
      {"fals", "invalid literal at 0"},
      {"\"a\tb\"", "invalid control character in string at 2"},
      {"[\"\n\"]", "invalid control character in string at 2"},
      {"\"\\x\"", "invalid character in string escape code at 3"},
      {"\"ab\\'\"", "invalid character in string escape code at 5"},
      {"\"\\u12\"", "invalid escape at 3"},
      {"[\"\\u12\"]", "invalid escape at 6"},
      {"\"\\u12G4\"", "invalid escape at 5"},
      {"\"\\uD83D\\u12G4\"", "invalid escape at 11"},
  };
  for (const Case& c : cases) EXPECT_EQ(messageOf(c.input), c.message) << "input: " << c.input;
}

// Checks the fields that callers can branch on, apart from the message text.
TEST(JSONVDecode, AFailureNamesItsFaultAndOffset) {
  auto result = JSONV::decode("{\"a\" 1}");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().fault, JSONDecodeFault::expectedColon);
  EXPECT_EQ(result.error().offset, 5u);
  result = JSONV::decode("[");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().fault, JSONDecodeFault::unexpectedEnd);
  // Running out of input carries no offset, which is why its message has no "at" part.
  EXPECT_EQ(result.error().offset, std::nullopt);
}

TEST(JSONVDecode, NestingStopsBelowTenThousandContainers) {
  // 10,000 nested arrays are accepted because the innermost one is empty. One more fails at offset
  // 10000, the zero-based position of the 10,001st bracket.
  const std::string deepest = std::string(10000, '[') + std::string(10000, ']');
  EXPECT_TRUE(JSONV::decode(deepest));
  const std::string tooDeep = std::string(10001, '[') + std::string(10001, ']');
  EXPECT_EQ(messageOf(tooDeep), "exceeded max depth at 10000");
  // The depth test comes before the end-of-input test, and counts objects the same way.
  EXPECT_EQ(messageOf(std::string(10001, '[')), "exceeded max depth at 10000");
  std::string objects;
  for (int i = 0; i < 10000; ++i) objects += "{\"k\":";
  // The limit applies to values and not just containers: a plain 1 inside 10,000 objects is
  // already too deep. Each opening takes 5 bytes, so the fault lies at 50,000, where the 1 or the
  // [ begins.
  EXPECT_EQ(messageOf(objects + "1"), "exceeded max depth at " + std::to_string(objects.size()));
  EXPECT_EQ(messageOf(objects + "[]"), "exceeded max depth at " + std::to_string(objects.size()));
}

TEST(JSONVDecode, KeepsOrderRepeatedKeysAndLiterals) {
  auto value = JSONV::decode(" {\"a\":1,\"a\":2,\"b\":3} ");
  ASSERT_TRUE(value);
  const JObject& object = *value->object();
  // A repeated key keeps its first position and takes its last value, so a stays ahead of b and
  // holds 2.
  EXPECT_EQ(object.keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(*object["a"], JV::number("2"));
  EXPECT_EQ(*object["b"], JV::number("3"));

  value = JSONV::decode("[1E+02, -0, 1.50, 0e-0, -12.5E7]");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, JV(JArray{JV::number("1E+02"), JV::number("-0"), JV::number("1.50"), JV::number("0e-0"),
                              JV::number("-12.5E7")}));

  // Past the short linear search too, with escaped keys and texts one after another.
  std::string many = "{";
  // Writes thirty keys, each with an escape in both key and value, so every text has to be decoded
  // and kept apart from the one before it.
  for (int i = 0; i < 30; ++i) many += "\"k\\n" + std::to_string(i) + "\":\"v\\t" + std::to_string(i) + "\",";
  many += "\"k\\n3\":\"last\"}";
  value = JSONV::decode(many);
  ASSERT_TRUE(value);
  // The closing member repeats k\n3, so 31 members in the text leave 30 in the object, with index
  // 3 still in place and holding the new value.
  ASSERT_EQ(value->object()->count(), 30u);
  EXPECT_EQ(value->object()->keys()[3], "k\n3");
  EXPECT_EQ(*(*value->object())["k\n3"], JV("last"));
  EXPECT_EQ(*(*value->object())["k\n29"], JV("v\t29"));

  // Keys compare by bytes: a precomposed é and e with a combining accent are two members.
  value = JSONV::decode("{\"\xC3\xA9\":1,\"e\xCC\x81\":2}");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->object()->count(), 2u);
}

// A high and a low surrogate combine: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
// One without a partner becomes U+FFFD and what follows is read afresh, so in D83D D83D DE00 the
// first is replaced and the other two still form a pair.
TEST(JSONVDecode, ReadsEscapesAndSurrogates) {
  struct Case {
    const char* input;
    std::string text;
  };
  const Case cases[] = {
      {R"("\"\/\\\b\f\n\r\t")", "\"/\\\b\f\n\r\t"},
      {R"("\u0041\u00e9\u4E2D")", "A\xC3\xA9\xE4\xB8\xAD"},
      {R"("a\u0000b")", "a\0b"s},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {R"("\uDE00")", "\xEF\xBF\xBD"},
      {R"("\uD83D\u0041")", "\xEF\xBF\xBD" "A"},
      {R"("\uD83D")", "\xEF\xBF\xBD"},
      {R"("\uD83Dx")", "\xEF\xBF\xBD" "x"},
      {R"("\uD83D\n")", "\xEF\xBF\xBD\n"},
      {R"("\uD83D\uD83D\uDE00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"\"\x7F \xE2\x80\xA8 \xF0\x9F\x98\x80\"", "\x7F \xE2\x80\xA8 \xF0\x9F\x98\x80"},
      {"\"0123456789abcdef\xED\x95\x9C" "0123456789abcdef\\n\xF0\x9F\x98\x80" "x\"",
       "0123456789abcdef\xED\x95\x9C" "0123456789abcdef\n\xF0\x9F\x98\x80" "x"},
  };
  for (const Case& c : cases) {
    auto value = JSONV::decode(c.input);
    ASSERT_TRUE(value) << c.input << ": " << value.error().describe();
    // Stops before the next line dereferences a string that is not there.
    ASSERT_TRUE(value->string()) << c.input;
    EXPECT_EQ(*value->string(), c.text) << c.input;
  }
}

// The text around the array uses carriage return, newline and tab, so whitespace at both ends is
// covered too. The repr shows each kind in Python spelling.
TEST(JSONVDecode, ReadsEveryKindOfValue) {
  auto value = JSONV::decode("\r\n[true, false, null, \"\", [], {}, {\"x\": [0]}]\t");
  ASSERT_TRUE(value);
  EXPECT_EQ(JSONV::repr(*value), "[True, False, None, '', [], {}, {'x': [0]}]");
}

}  // namespace
}  // namespace quv::workflow
