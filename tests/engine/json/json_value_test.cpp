/*
 * Checks the JSON value type from text to value and back, then its typed access and its equality.
 * Most tests parse a short text through one helper, or build a value directly, and compare the
 * canonical text: keys sorted by bytes, no spaces, shortest number digits. Tables of cases cover
 * the edges, such as integers beyond 64 bits, nesting at the depth limit, numbers that JSON cannot
 * express and invalid UTF-8. Writers that append to a string are also checked for leaving it
 * untouched when they fail.
 */
#include "engine/json/json_members.h"
#include "engine/json/json_value.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace quv {
namespace {

// An ASSERT needs a function that returns void, so a failed parse is recorded with EXPECT and a
// null value is returned, which lets the calling test carry on.
JSONValue parsed(std::string_view text) {
  auto r = JSONValue::parse(text);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().describe());
  return r ? *r : JSONValue();
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(JSONValueParse, TopLevelScalarsKeepTheirCase) {
  EXPECT_EQ(parsed("true").kind(), JSONValue::Kind::boolean);
  EXPECT_TRUE(*parsed("true").asBool());
  EXPECT_EQ(parsed("1").kind(), JSONValue::Kind::number);
  EXPECT_EQ(*parsed("1").asNumber(), 1.0);
  // 0 and 1 must stay numbers and not be taken for false and true.
  EXPECT_EQ(parsed("0").kind(), JSONValue::Kind::number);
  EXPECT_TRUE(parsed("null").isNull());
  EXPECT_EQ(parsed("\"x\"").stringValue(), "x");
  EXPECT_EQ(parsed("  [ ]  ").jsonString(), "[]");
}

TEST(JSONValueParse, ObjectRoundTripsSortedAndCompact) {
  EXPECT_EQ(parsed(R"({ "b" : 1 , "a" : [ true , null ] })").jsonString(), R"({"a":[true,null],"b":1})");
  EXPECT_EQ(parsed(R"({"z":{"y":1,"x":{"w":2,"v":3}},"a":[]})").jsonString(),
            R"({"a":[],"z":{"x":{"v":3,"w":2},"y":1}})");
}

TEST(JSONValueParse, RepeatedKeyKeepsTheLastMember) {
  EXPECT_EQ(parsed(R"({"a":1,"b":2,"a":{"c":3}})").jsonString(), R"({"a":{"c":3},"b":2})");
  // Objects and arrays of scalars only are built apart from nested ones: the same rules hold there.
  EXPECT_EQ(parsed(R"({"b":1,"a":"x","b":[2]})").jsonString(), R"({"a":"x","b":[2]})");
  // Traced by key: "a" goes from "x" to 2.5 and "c" from 1 to null, while "b" appears once. The
  // later value wins even when it is null, and the result is still sorted.
  EXPECT_EQ(parsed(R"({"c":1,"a":"x","c":null,"b":true,"a":2.5})").jsonString(), R"({"a":2.5,"b":true,"c":null})");
  EXPECT_EQ(parsed(R"([3,"x",null,false,-0.5])").jsonString(), R"([3,"x",null,false,-0.5])");
}

TEST(JSONValueParse, IntegersBeyondSixtyFourBitsBecomeTheNearestDouble) {
  struct Case {
    const char* text;
    double expected;
  };
  // Past 2^53 not every integer has a double of its own. 18446744073709551615 is 2^64 - 1 and
  // rounds up to 2^64, so it gives the same double as the row after it.
  const Case cases[] = {
      {"9007199254740993", 9007199254740992.0},  // 2^53 + 1 rounds to even
      {"18446744073709551615", 18446744073709551615.0},
      {"18446744073709551616", 18446744073709551616.0},
      {"-9223372036854775809", -9223372036854775808.0},
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"-123456789012345678901234567890", -1.2345678901234568e29},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(*parsed(c.text).asNumber(), c.expected) << c.text;
    // The same digits are tried again deep inside a document, next to a string of 23 digits that
    // must come through as text.
    std::string inArray = std::string(R"({"s":"12345678901234567890123","n":[)") + c.text + "]}";
    JSONValue v = parsed(inArray);
    EXPECT_EQ(*(*v.find("n")->asArray())[0].asNumber(), c.expected) << inArray;
    EXPECT_EQ(v.find("s")->stringValue(), "12345678901234567890123") << "strings are never rewritten";
  }
  // Long fractions and exponents beside a big integer keep their value.
  JSONValue mixed = parsed("[1.12345678901234567890123, 99999999999999999999, 1e2, -0.5E-3]");
  // 99999999999999999999 rounds to 1e20, which is still written in plain digits, as the exponent
  // form starts at 1e21. The long fraction shrinks to the 17 digits that identify its double.
  EXPECT_EQ(mixed.jsonString(), "[1.1234567890123457,100000000000000000000,100,-0.0005]");
}

TEST(JSONValueParse, MalformedTextIsAnError) {
  // Besides broken syntax, the list holds numbers too large for a double, such as 1e400, which are
  // refused and not turned into infinity. Leading zeros are refused even in a number long enough
  // to need the big integer path.
  const char* bad[] = {
      "",      " ",     "[1,]",   "{\"a\":1,}", "[1 2]",    "{a:1}",   "'x'",       "\"\\x\"", "01",
      "[-]",   "1.",    ".5",     "tru",        "[1]x",     "[1][2]",  "\"abc",     "{\"a\"}", "NaN",
      "1e400", "-1e400", "[123456789012345678901234567890x]", "[00000000000000000000001]",
      "1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"
      "1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"
      "1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890"
      "12345678901234567890",  // 320 digits: beyond the double range
  };
  for (const char* text : bad) {
    auto r = JSONValue::parse(text);
    EXPECT_FALSE(r.has_value()) << text;
    if (!r) {
      EXPECT_FALSE(r.error().describe().empty());
    }
  }
  // The byte 0xFF never occurs in valid UTF-8.
  EXPECT_FALSE(JSONValue::parse("\"\xff\"").has_value()) << "invalid UTF-8";
}

TEST(JSONValueParse, NestingIsBoundedWithoutExhaustingTheStack) {
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  auto ok = JSONValue::parse(nested(JSONValue::kMaxDepth));
  ASSERT_TRUE(ok.has_value()) << ok.error().describe();
  EXPECT_EQ(ok->jsonString(), nested(JSONValue::kMaxDepth));

  auto tooDeep = JSONValue::parse(nested(JSONValue::kMaxDepth + 1));
  ASSERT_FALSE(tooDeep.has_value());
  // The message must name the limit, so this text and kMaxDepth have to change together.
  EXPECT_NE(tooDeep.error().describe().find("512"), std::string::npos);

  // The limit counts containers only: whatever the innermost one holds, 512 levels parse and 513 do not.
  // `outer` containers (arrays, or arrays and objects in turn) wrap the innermost container `inner`.
  auto deep = [](std::size_t outer, bool mixed, std::string_view inner) {
    std::string open, close;
    for (std::size_t i = 0; i < outer; ++i) {
      // In mixed nesting the even levels are arrays and the odd ones objects: three outer levels
      // around "[]" give [{"k":[[]]}].
      const bool object = mixed && i % 2 == 1;
      open += object ? "{\"k\":" : "[";
      // Closers go in at the front, because the container opened last must be closed first.
      close.insert(0, object ? "}" : "]");
    }
    return open + std::string(inner) + close;
  };
  for (std::string_view inner : {"[]", "{}", "[1]", "[\"x\",null]", "{\"k\":1}", "{\"k\":\"v\"}"}) {
    for (bool mixed : {false, true}) {
      for (std::size_t levels : {JSONValue::kMaxDepth - 1, JSONValue::kMaxDepth, JSONValue::kMaxDepth + 1}) {
        // The innermost container counts as a level itself, so levels - 1 are wrapped around it.
        // With a limit of 512 the three rounds nest 511, 512 and 513 deep, and only the last is
        // refused.
        auto parsed = JSONValue::parse(deep(levels - 1, mixed, inner));
        EXPECT_EQ(parsed.has_value(), levels <= JSONValue::kMaxDepth) << inner << " mixed " << mixed << " " << levels;
        if (!parsed) {
          EXPECT_NE(parsed.error().describe().find("512"), std::string::npos);
        }
      }
    }
  }

  // These brackets are never closed, so the text is invalid anyway; what matters is that a million
  // levels end in an error and not in an exhausted stack.
  EXPECT_FALSE(JSONValue::parse(std::string(1'000'000, '[')).has_value());
  std::string objects;
  // The same for objects, whose nesting passes through a key at each level.
  for (int i = 0; i < 100'000; ++i) objects += "{\"a\":";
  EXPECT_FALSE(JSONValue::parse(objects).has_value());
}

TEST(JSONValueText, CanonicalTextTable) {
  JSONObject controls;
  struct Case {
    JSONValue value;
    const char* text;
  };
  // Strings with control bytes are given an explicit length so that a NUL inside does not cut them
  // short. Bytes below 0x20 are escaped, while 0x7F is written as it is. Each of the two
  // ill-formed bytes becomes its own U+FFFD. Keys sort by their bytes, which puts "Z" before "z"
  // and "é" after "f".
  const Case cases[] = {
      {JSONValue("a/b"), R"("a/b")"},
      {JSONValue(3.0), "3"},
      {JSONValue(0.5), "0.5"},
      {JSONValue(-12), "-12"},
      {JSONValue(1.25), "1.25"},
      {JSONValue(-0.0), "0"},
      {JSONValue(0.1 + 0.2), "0.30000000000000004"},
      {JSONValue(9007199254740991.0), "9007199254740991"},
      {JSONValue(true), "true"},
      {JSONValue(), "null"},
      {JSONValue(std::string("q\"b\\s\n\r\t\b\f\x01\x1f\x7f", 13)), R"("q\"b\\s\n\r\t\b\f\u0001\u001f)" "\x7f\""},
      {JSONValue(std::string("nul\0x", 5)), R"("nul\u0000x")"},
      {JSONValue("한글 é 🎉 \u2028"), "\"한글 é 🎉 \u2028\""},
      {JSONValue(std::string("bad\xff\xc3")), "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {JSONValue(JSONArray{}), "[]"},
      {JSONValue(JSONObject{}), "{}"},
      {JSONValue(JSONObject{{"b", 1}, {"a/", JSONArray{1, "x", JSONObject{{"z", nullptr}, {"Z", false}}}}}),
       R"({"a/":[1,"x",{"Z":false,"z":null}],"b":1})"},
      {JSONValue(JSONObject{{"é", 1}, {"e", 2}, {"f", 3}}), "{\"e\":2,\"f\":3,\"é\":1}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.jsonString(), c.text);
}

TEST(JSONValueText, ParsedEscapesComeBackCanonical) {
  EXPECT_EQ(parsed(R"("\/\u00e9\ud83c\udf89\u0041\u000b")").jsonString(), "\"/é🎉A\\u000b\"");
}

TEST(JSONValueText, NonFiniteNumberAnywhereMakesTheWholeTextNull) {
  const JSONValue cases[] = {
      JSONValue(kNaN),
      JSONValue(kInf),
      JSONValue(JSONObject{{"a", 1}, {"b", JSONObject{{"c", JSONArray{1, -kInf}}}}}),
      JSONValue(JSONArray{"x", JSONObject{{"n", kNaN}}}),
  };
  for (const JSONValue& v : cases) {
    EXPECT_EQ(v.jsonString(), "null");
    // The two writers report failure differently: jsonString gives "null", while appendJSON
    // returns false and must leave the earlier contents as they were, with no half-written text.
    std::string out = "keep";
    EXPECT_FALSE(v.appendJSON(out));
    EXPECT_EQ(out, "keep");
  }
}

TEST(JSONValueText, PrettyFormLaysTheCanonicalTextOnLines) {
  const JSONValue value = parsed(R"({"trusted":["/a/b","/c"],"empty":[],"none":{},"n":{"x":1.5,"y":[true,null]}})");
  // The "> " already in the string shows that the writer appends and does not replace. It is not
  // JSON, so substr(2) drops it before the text is parsed again.
  std::string out = "> ";
  ASSERT_TRUE(value.appendPrettyJSON(out));
  EXPECT_EQ(out,
            "> {\n"
            "  \"empty\": [],\n"
            "  \"n\": {\n"
            "    \"x\": 1.5,\n"
            "    \"y\": [\n"
            "      true,\n"
            "      null\n"
            "    ]\n"
            "  },\n"
            "  \"none\": {},\n"
            "  \"trusted\": [\n"
            "    \"/a/b\",\n"
            "    \"/c\"\n"
            "  ]\n"
            "}");
  // The layout adds white space only, so parsing it must give the same value.
  EXPECT_EQ(parsed(out.substr(2)), value);
  std::string scalar;
  ASSERT_TRUE(JSONValue("a/\"b").appendPrettyJSON(scalar));
  EXPECT_EQ(scalar, "\"a/\\\"b\"");
  std::string kept = "keep";
  EXPECT_FALSE(JSONValue(JSONObject{{"a", JSONArray{kNaN}}}).appendPrettyJSON(kept));
  EXPECT_EQ(kept, "keep");

  // A style: its own separator after every key, and slashes escaped in keys and values alike.
  const JSONValue slashed = parsed(R"({"a/b":{"c":["/d/"]}})");
  std::string styled = "> ";
  ASSERT_TRUE(slashed.appendPrettyJSON(styled, {.keySeparator = " : ", .escapeSlashes = true}));
  EXPECT_EQ(styled, "> {\n  \"a\\/b\" : {\n    \"c\" : [\n      \"\\/d\\/\"\n    ]\n  }\n}");
  // "\/" is a valid JSON escape for a slash, so the styled text still reads as the same value.
  EXPECT_EQ(parsed(styled.substr(2)), slashed);

  // The compact form with slashes escaped: canonical otherwise, and nothing written for a value that cannot be.
  std::string compact = "> ";
  ASSERT_TRUE(parsed(R"({"a/b":["/d/","é"]})").appendJSONEscapingSlashes(compact));
  EXPECT_EQ(compact, "> {\"a\\/b\":[\"\\/d\\/\",\"é\"]}");
  std::string unchanged = "keep";
  EXPECT_FALSE(JSONValue(JSONArray{kNaN}).appendJSONEscapingSlashes(unchanged));
  EXPECT_EQ(unchanged, "keep");
}

TEST(JSONValueAccess, SubscriptAndViews) {
  JSONValue obj = parsed(R"({"a":1,"s":"2","n":null})");
  EXPECT_EQ(obj["a"], JSONValue(1));
  // A null member is found and holds null, whereas a missing one gives an empty optional, so
  // callers can tell the two apart.
  EXPECT_EQ(obj["n"], JSONValue());
  EXPECT_FALSE(obj["missing"].has_value());
  // The subscript looks up object keys only: "0" does not reach the first element of an array, and
  // a null value has no members.
  EXPECT_FALSE(parsed("[1,2]")["0"].has_value());
  EXPECT_FALSE(JSONValue()["a"].has_value());
  EXPECT_EQ(obj.find("a")->intValue(), 1);
  EXPECT_FALSE(obj.find("s")->intValue().has_value()) << "a string is never a number";
  EXPECT_FALSE(obj.find("a")->stringValue().has_value()) << "a number is never text";
}

TEST(JSONValueAccess, IntegerViewTable) {
  struct Case {
    double d;
    std::optional<std::int64_t> expected;
  };
  // The integer view is exact or empty: it neither rounds nor clamps. The range is lopsided, since
  // -2^63 fits in 64 bits and 2^63 does not. The largest double below 2^63 is 2^63 - 1024, which
  // is 9223372036854774784 and still fits.
  const Case cases[] = {
      {2.0, 2},
      {-7.0, -7},
      {-0.0, 0},
      {2.5, std::nullopt},
      {-0.5, std::nullopt},
      {1e19, std::nullopt},
      {-9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
      {9223372036854775808.0, std::nullopt},                                // 2^63
      {9223372036854774784.0, 9223372036854774784},                          // largest double below 2^63
      {-9223372036854777856.0, std::nullopt},                                // next double below -2^63
      {kNaN, std::nullopt},
      {kInf, std::nullopt},
      {-kInf, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JSONValue(c.d).intValue(), c.expected) << c.d;
    EXPECT_EQ(json::checkedInt(c.d), c.expected) << c.d;
  }
  EXPECT_FALSE(JSONValue("2").intValue().has_value());
  EXPECT_FALSE(JSONValue(true).intValue().has_value());
}

TEST(JSONValueAccess, SaturatingIntTruncatesAndClamps) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // Where the checked view gives nothing, this one always gives a number: fractions are cut
  // towards zero, so -2.9 becomes -2, values out of range take the nearer limit, and NaN becomes
  // 0. 2^63 is just past the top and clamps, while -2^63 is the lower limit itself.
  const std::pair<double, std::int64_t> cases[] = {
      {2.9, 2}, {-2.9, -2}, {kNaN, 0}, {1e300, kMax}, {kInf, kMax}, {-kInf, kMin}, {-1e19, kMin},
      {9223372036854775808.0, kMax}, {-9223372036854775808.0, kMin},
  };
  for (auto [d, expected] : cases) EXPECT_EQ(json::saturatingInt(d), expected) << d;
}

TEST(JSONValueAccess, TypedMembers) {
  JSONValue obj = parsed(R"({"i":3,"f":3.5,"s":"t","b":false,"n":null})");
  EXPECT_EQ(json_members::intMember(obj, "i"), 3);
  // 3.5 is not cut down to 3: a fraction means there is no whole number to give.
  EXPECT_FALSE(json_members::intMember(obj, "f").has_value());
  EXPECT_EQ(json_members::numberMember(obj, "f"), 3.5);
  EXPECT_FALSE(json_members::numberMember(obj, "s").has_value());
  EXPECT_EQ(json_members::stringMember(obj, "s"), "t");
  EXPECT_EQ(json_members::boolMember(obj, "b"), false);
  // A null member is absent as a boolean and does not read as false.
  EXPECT_FALSE(json_members::boolMember(obj, "n").has_value());
  EXPECT_FALSE(json_members::stringMember(JSONValue("s"), "s").has_value());
}

TEST(JSONValueEquality, StructuralRules) {
  EXPECT_EQ(JSONValue(JSONObject{{"a", 1}, {"b", 2}}), parsed(R"({"b":2,"a":1})"));
  // NaN differs from itself, as doubles do, so a value holding one is not equal to its own copy.
  EXPECT_NE(JSONValue(kNaN), JSONValue(kNaN));
  EXPECT_NE(parsed("[1,2]"), parsed("[2,1]"));
  // The two zeros are equal, in line with both being written as "0".
  EXPECT_EQ(JSONValue(0.0), JSONValue(-0.0));
  EXPECT_NE(JSONValue(1), JSONValue(true));
  EXPECT_NE(JSONValue(), JSONValue(false));
  EXPECT_EQ(JSONValue(), JSONValue(nullptr));
  EXPECT_NE(JSONValue("1"), JSONValue(1));
  EXPECT_NE(parsed(R"({"a":1})"), parsed(R"({"a":1,"b":2})"));
  EXPECT_NE(parsed("[1]"), parsed("[1,1]"));
}

TEST(JSONValueEquality, CanonicallyEquivalentTextIsEqual) {
  // The same visible word in two spellings: "é" as one code point, and as "e" followed by the
  // combining accent U+0301. Their bytes differ, so comparing bytes alone would call them
  // different.
  const std::string composed = "caf\u00e9";
  const std::string decomposed = "cafe\u0301";
  EXPECT_EQ(JSONValue(composed), JSONValue(decomposed));
  EXPECT_NE(JSONValue(composed), JSONValue("cafe"));
  // Equivalence holds for keys as well as for values, and at any depth of nesting, as the last
  // check shows for an object inside an array.
  EXPECT_EQ(JSONValue(JSONObject{{composed, 1}}), JSONValue(JSONObject{{decomposed, 1}}));
  // Equivalent keys are not enough: the members under them must be equal too.
  EXPECT_NE(JSONValue(JSONObject{{composed, 1}}), JSONValue(JSONObject{{decomposed, 2}}));
  EXPECT_EQ(JSONValue(JSONArray{JSONObject{{"k", decomposed}}}), JSONValue(JSONArray{JSONObject{{"k", composed}}}));
}

}  // namespace
}  // namespace quv
