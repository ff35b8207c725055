// The exact value model: structural and Python equality, the exact numeric order, truth, type names,
// lengths and the object's insertion order.
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/workflow/json/jsonv_decode.h"
#include "parsed.h"
#include "engine/workflow/json/jsonv_python.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow {
namespace {

// Exercises the value model from two sides: == on JV compares literals and member order, while
// equal, schemaEqual and compareValues go by value. Objects are built by set and by fromMembers
// and must come out the same. Numbers are read from one literal as a double, as an exact fraction
// and as the sign of an infinity. Most compared values come from parse or straight from
// JV::number, which also lets in texts such as x.y or 007 that are not JSON numbers.
TEST(JV, StructuralEqualityKeepsOrderAndLiterals) {
  EXPECT_FALSE(parse(R"({"a":1,"b":2})") == parse(R"({"b":2,"a":1})"));
  EXPECT_TRUE(JSONV::equal(parse(R"({"a":1,"b":2})"), parse(R"({"b":2,"a":1})")));
  EXPECT_FALSE(JV::number("1") == JV::number("1.0"));
  // Literals are compared as text, so even the case of the exponent letter counts.
  EXPECT_FALSE(JV::number("1E2") == JV::number("1e2"));
  EXPECT_TRUE(parse(R"([1,{"x":[null,"s"]}])") == parse(R"([1, {"x": [null, "s"]}])"));
  EXPECT_FALSE(JV(true) == JV::number("1"));
  EXPECT_TRUE(JV() == JV(nullptr));
}

TEST(JV, SetKeepsFirstPositionAndLastValue) {
  JObject object;
  object.set("a", JV::number("1"));
  object.set("b", JV::number("2"));
  // Setting a key again replaces its value in place, so the order stays a, b although a was
  // written last.
  object.set("a", JV::number("3"));
  EXPECT_EQ(object.keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(*object["a"], JV::number("3"));
  EXPECT_EQ(object["c"], nullptr);
  EXPECT_TRUE(object.has("b"));
  // Past the short linear search the table finds the same members.
  for (int i = 0; i < 200; ++i) object.set("k" + std::to_string(i % 150), JV::number(std::to_string(i)));
  // The keys run from k0 to k149, and the last fifty rounds write k0 to k49 again. With a and b
  // that makes 152 members; k0 ends with 150, and k149 keeps 149, the one value it was given.
  EXPECT_EQ(object.count(), 152u);
  EXPECT_EQ(object.keys()[2], "k0");
  EXPECT_EQ(*object["k0"], JV::number("150"));
  EXPECT_EQ(*object["k149"], JV::number("149"));
  EXPECT_EQ(*object["a"], JV::number("3"));
  EXPECT_FALSE(object.has("k150"));
}

TEST(JV, FromMembersIsSettingEachInTurn) {
  auto keysOf = [](int count, std::vector<std::pair<int, int>> repeats) {
    std::vector<std::string> keys;
    for (int i = 0; i < count; ++i) keys.push_back("k" + std::to_string(i));
    // Each pair inserts a copy of the key at index from before index at. The pairs apply in turn,
    // so later ones see a longer list: in {{5, 3}, {30, 3}, {41, 39}} the last pair reads index 39
    // after two insertions, where k37 stands.
    for (const auto& [at, from] : repeats) keys.insert(keys.begin() + at, keys[static_cast<std::size_t>(from)]);
    return keys;
  };
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a"},
      {"a", "b", "a"},
      {"a", "a", "a"},
      keysOf(12, {}),
      keysOf(12, {{12, 0}}),   // the thirteenth member repeats the first
      keysOf(40, {}),
      keysOf(40, {{40, 0}}),   // the last repeats the first
      keysOf(40, {{20, 39}}),  // one in the middle repeats a later one
      keysOf(40, {{5, 3}, {30, 3}, {41, 39}}),
  };
  for (const auto& keys : cases) {
    JObject expected;
    std::vector<JMember> members;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      expected.set(keys[i], JV::number(std::to_string(i)));
      // The value is the member's index, which shows which of several repeats survived: for a, b,
      // a the key a must hold 2.
      members.push_back({keys[i], JV::number(std::to_string(i))});
    }
    JObject object = JObject::fromMembers(std::move(members));
    const std::string label = std::to_string(keys.size()) + " members";
    EXPECT_TRUE(object == expected) << label;
    EXPECT_EQ(object.keys(), expected.keys().toVector()) << label;
    // Lookup is checked apart from ==, because members can be in the right order with the right
    // values and still not be found by key.
    for (const std::string& key : keys) EXPECT_EQ(*object[key], *expected[key]) << label << ", key " << key;
    EXPECT_FALSE(object.has("absent")) << label;
    // The result goes on taking members as any object does.
    for (JObject* o : {&object, &expected}) {
      // One new key and one existing key are written to both objects, so an object built in bulk
      // must still append and overwrite like one built by set.
      o->set("added", JV(true));
      if (!keys.empty()) o->set(keys.front(), JV(false));
    }
    EXPECT_TRUE(object == expected) << label;
    EXPECT_EQ(*object["added"], JV(true)) << label;
  }
}

TEST(JV, CompareValuesOrdersNumbersExactly) {
  // Four hundred digits lie far beyond the largest double, which has 309, so integers of this size
  // can be ordered only by their digits.
  const std::string digits400(400, '7');
  const std::string power53 = "9007199254740992";  // 2^53
  struct Case {
    JV a, b;
    std::optional<int> order;
  };
  // No order means mixed types or a text that is no number; booleans rank as 0 and 1. Texts with a
  // point or exponent count as doubles and integer texts exactly. So 1e400 and 2e400 tie as
  // infinities and 0.1 ties with 0.10000000000000001, but 9007199254740993 is above
  // 9007199254740992.0, although it would round to that as a double.
  const Case cases[] = {
      {JV::number("1"), JV("a"), std::nullopt},
      {JV("a"), JV::number("1"), std::nullopt},
      {JV::number("1"), JV(), std::nullopt},
      {JV::number("1"), JV::number("x.y"), std::nullopt},  // no number at all
      {JV(false), JV::number("-0.0"), 0},
      {JV(true), JV::number("1.0"), 0},
      {JV(true), JV(false), 1},
      {JV::number("-5"), JV::number("-4.5"), -1},
      {JV::number("-0"), JV::number("0"), 0},
      {JV::number("-00"), JV::number("0.0"), 0},
      {JV::number("007"), JV::number("7"), 0},
      {JV::number(digits400), JV::number(digits400.substr(0, 399) + "8"), -1},
      {JV::number("-" + digits400), JV::number("-" + digits400.substr(0, 399) + "8"), 1},
      {JV::number(digits400), JV::number("1e400"), -1},
      {JV::number("1e400"), JV::number("2e400"), 0},
      {JV::number("-1e400"), JV::number("-" + digits400), -1},
      {JV::number("-1e400"), JV::number("1e400"), -1},
      {JV::number("-1e400"), JV::number("-1.7976931348623157e308"), -1},
      {JV::number("0.1"), JV::number("0.10000000000000001"), 0},
      {JV::number("9007199254740993"), JV::number(power53 + ".0"), 1},
      {JV::number(power53), JV::number(power53 + ".0"), 0},
      {JV::number("1" + std::string(308, '0')), JV::number("1e308"), -1},  // 1e308 as a double is a bit more
      {JV::number("1" + std::string(309, '0')), JV::number("1.7976931348623157e308"), 1},
      {JV::number("-1" + std::string(309, '0')), JV::number("-1.7976931348623157e308"), -1},
      {JV::number("1e-400"), JV::number("0"), 0},
      {JV::number("5e-324"), JV::number("0"), 1},
      {JV::number("abc"), JV::number("1e400"), 0},  // an integer text without a value counts as infinite
      {JV::number("-abc"), JV::number("-1"), -1},
  };
  for (const Case& c : cases) {
    // The label cuts literals to 30 characters because some run to hundreds of digits, and shows ?
    // for a value that is not a number.
    EXPECT_EQ(compareValues(c.a, c.b), c.order)
        << (c.a.number() ? c.a.number()->literal.substr(0, 30) : "?") << " vs "
        << (c.b.number() ? c.b.number()->literal.substr(0, 30) : "?");
  }
  // Ordered as text, "2" would come after "10".
  EXPECT_EQ(JNumber::compare(JNumber("2"), JNumber("10")), -1);
}

TEST(JV, NumbersGiveTheirFloatExactAndInfinity) {
  EXPECT_EQ(JNumber("1e400").floatValue(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(JNumber("-1e400").floatValue(), -std::numeric_limits<double>::infinity());
  // Underflow keeps the sign. The result is -0.0, which == cannot tell from 0.0, hence signbit.
  EXPECT_TRUE(std::signbit(JNumber("-1e-400").floatValue()));
  EXPECT_EQ(JNumber("1e-400").floatValue(), 0.0);
  // Digits and exponent have to be weighed together: 0.000001e-318 is 1e-324, less than half the
  // smallest double, and gives zero, while 0.0001e320 on the next line is 1e316 and overflows.
  EXPECT_EQ(JNumber("0.000001e-318").floatValue(), 0.0);
  EXPECT_EQ(JNumber("0.0001e320").floatValue(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(JNumber("1E+02").floatValue(), 100.0);
  // NaN is unequal to itself, so EXPECT_EQ could not confirm it.
  EXPECT_TRUE(std::isnan(JNumber("1.2.3").floatValue()));
  EXPECT_TRUE(std::isnan(JNumber("").floatValue()));

  EXPECT_EQ(JNumber("-0").exact(), ExactNumber{});
  const auto negativeZero = JNumber("-0.0").exact();  // not reduced: zero times 2^-1074, not negative
  EXPECT_EQ(negativeZero, (ExactNumber{false, BigUInt(), 1074}));
  // The fields are the sign, the magnitude and the power of two that divides it: 2^52 / 2^53 is
  // 0.5. The fraction is left unreduced, and these comparisons depend on that form.
  EXPECT_EQ(JNumber("0.5").exact(), (ExactNumber{false, BigUInt(std::uint64_t{1} << 52), 53}));
  EXPECT_EQ(JNumber("-3").exact(), (ExactNumber{true, BigUInt(3), 0}));
  EXPECT_EQ(JNumber("1e400").exact(), std::nullopt);
  EXPECT_EQ(JNumber("12a").exact(), std::nullopt);

  EXPECT_EQ(JNumber("1e400").infinity(), 1);
  EXPECT_EQ(JNumber("-1e400").infinity(), -1);
  EXPECT_EQ(JNumber("1").infinity(), 0);
  // A text without a point or exponent counts as an integer, and one without a value as infinite
  // with the sign in front. x.y has a point, so it is NaN and gives 0.
  EXPECT_EQ(JNumber("-x").infinity(), -1);
  EXPECT_EQ(JNumber("x.y").infinity(), 0);
}

TEST(JSONVPython, EqualityFollowsPythonAndSchemaKeepsBooleansApart) {
  struct Case {
    const char* a;
    const char* b;
    bool equal, schemaEqual;
  };
  // The two columns differ only where a boolean meets a number, at any depth; 1 and 1.0 are equal
  // in both. Strings are not normalised, so é as one code point differs from e with a combining
  // accent.
  const Case cases[] = {
      {"true", "1", true, false},
      {"1", "1.0", true, true},
      {"false", "0", true, false},
      {"false", "false", true, true},
      {"[true]", "[1]", true, false},
      {"{\"a\":true}", "{\"a\":1.0}", true, false},
      {"[1,[2,{\"x\":3}]]", "[1.0,[2e0,{\"x\":3.0}]]", true, true},
      {"{\"a\":1,\"b\":2}", "{\"b\":2,\"a\":1}", true, true},
      {"{\"a\":1}", "{\"a\":1,\"b\":2}", false, false},
      {"{\"a\":1}", "{\"b\":1}", false, false},
      {"[1,2]", "[1]", false, false},
      {"\"\xC3\xA9\"", "\"e\xCC\x81\"", false, false},
      {"\"a\"", "\"a\"", true, true},
      {"null", "null", true, true},
      {"null", "0", false, false},
      {"[]", "{}", false, false},
      {"\"1\"", "1", false, false},
      {"1e400", "2e400", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JSONV::equal(parse(c.a), parse(c.b)), c.equal) << c.a << " == " << c.b;
    // The swapped call catches a comparison that looks up only the left object's keys: {"a":1}
    // would then pass against {"a":1,"b":2}.
    EXPECT_EQ(JSONV::equal(parse(c.b), parse(c.a)), c.equal) << c.b << " == " << c.a;
    EXPECT_EQ(JSONV::schemaEqual(parse(c.a), parse(c.b)), c.schemaEqual) << c.a << " schema== " << c.b;
  }
  EXPECT_FALSE(JSONV::equal(JV::number("x.y"), JV::number("x.y")));  // NaN is equal to nothing
}

TEST(JSONVPython, ContainsHashableTruthyTypeNameAndLen) {
  EXPECT_TRUE(JSONV::contains({JV::number("1"), JV("a")}, JV::number("1.0")));
  // The parsed temporary lives until the end of the statement, so what array gives out of it stays
  // valid during the call.
  EXPECT_TRUE(JSONV::contains(*parse("[[1,2]]").array(), parse("[1,2.0]")));
  EXPECT_FALSE(JSONV::contains({}, JV()));
  EXPECT_FALSE(JSONV::contains({JV("1")}, JV::number("1")));

  for (const char* text : {"true", "1", "\"s\"", "null"}) EXPECT_TRUE(JSONV::hashable(parse(text))) << text;
  for (const char* text : {"[]", "{}"}) EXPECT_FALSE(JSONV::hashable(parse(text))) << text;

  // 1e-400 is falsy because it underflows to 0.0, whereas 5e-324 in the next list is the smallest
  // double above zero and is truthy.
  for (const char* text : {"0", "-0", "0.0", "1e-400", "\"\"", "[]", "{}", "null", "false"}) {
    EXPECT_FALSE(JSONV::truthy(parse(text))) << text;
  }
  for (const char* text : {"1e400", "\"0\"", "[0]", "{\"a\":0}", "true", "-1", "5e-324"}) {
    EXPECT_TRUE(JSONV::truthy(parse(text))) << text;
  }
  EXPECT_TRUE(JSONV::truthy(JV::number("x.y")));  // NaN

  struct Named {
    const char* text;
    const char* name;
  };
  // The type follows the spelling and not the value: 1e2 is whole but a float because of its
  // exponent, and -0 is an int.
  for (const Named& n : {Named{"true", "bool"}, Named{"1", "int"}, Named{"-0", "int"}, Named{"1.0", "float"},
                         Named{"1e2", "float"}, Named{"\"x\"", "str"}, Named{"[]", "list"}, Named{"{}", "dict"},
                         Named{"null", "NoneType"}}) {
    EXPECT_EQ(JSONV::typeName(parse(n.text)), n.name) << n.text;
  }

  // Length counts code points, as Python's len does, and neither bytes nor visible characters. The
  // two Hangul syllables below take six bytes and give 2.
  EXPECT_EQ(JSONV::len("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 2u);  // thumbs up with a skin tone: two scalars
  EXPECT_EQ(JSONV::len("e\xCC\x81"), 2u);
  EXPECT_EQ(JSONV::len("\xED\x95\x9C\xEA\xB8\x80"), 2u);
  EXPECT_EQ(JSONV::len(""), 0u);
}

}  // namespace
}  // namespace quv::workflow
