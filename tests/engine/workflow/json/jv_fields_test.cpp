// Typed reading of an object's members: presence, null, types, and whole integers within 64 bits.
#include "engine/workflow/json/jv_fields.h"

#include <gtest/gtest.h>

#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow {
namespace {

// Pins how typed member reads turn JSON values into C++ ones and what message a bad read leaves
// behind. wholeInteger is tried on bare literals, then the readers run over one decoded object,
// first with reads that must all succeed, then with faulty reads on a new reader per case. A
// failed read does not stop its caller: the reader remembers the failure, and ok and failure are
// asked afterwards.
TEST(JVFields, WholeIntegersWithin64Bits) {
  struct Case {
    const char* literal;
    std::optional<std::int64_t> value;
  };
  // The value counts, not the spelling: 50e-1 is 5, and 9.223372036854775807e18 is exactly
  // INT64_MAX, which a detour through a double would round up to 2^63. 1.0000000000000000001 is
  // refused for the same reason, though as a double it would be 1. A huge exponent does no harm to
  // zero digits but leaves other numbers without a value.
  const Case cases[] = {
      {"5", 5}, {"5.0", 5}, {"5e0", 5}, {"5E+0", 5}, {"0.5e1", 5}, {"50e-1", 5}, {"-0", 0}, {"-0.0e5", 0},
      {"0e999999999999", 0}, {"1e18", 1000000000000000000}, {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN}, {"9.223372036854775807e18", INT64_MAX},
      {"5.5", std::nullopt}, {"9223372036854775808", std::nullopt}, {"-9223372036854775809", std::nullopt},
      {"9.2233720368547758e18", 9223372036854775800}, {"1e19", std::nullopt}, {"1e400", std::nullopt},
      {"1e-1", std::nullopt}, {"10e-1", 1}, {"100000000000000000000e-2", 1000000000000000000},
      {"1.0000000000000000001", std::nullopt}, {"1e999999999999999", std::nullopt}, {"abc", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(JVFields::wholeInteger(JNumber(c.literal)), c.value) << c.literal;
}

TEST(JVFields, RequiredOptionalAndWrongTypes) {
  const JV value = JSONV::decode(R"({"s":"x","n":3,"b":true,"a":["p","q"],"z":null,"w":1.5,"extra":{}})").value();
  JVFields fields(*value.object());
  EXPECT_EQ(fields.string("s"), "x");
  EXPECT_EQ(fields.integer("n"), 3);
  EXPECT_TRUE(fields.boolean("b"));
  EXPECT_EQ(fields.strings("a"), (std::vector<std::string>{"p", "q"}));
  // An optional read takes a null member like a missing one: both give nothing, and neither spoils
  // ok below.
  EXPECT_EQ(fields.optionalString("z"), std::nullopt);
  EXPECT_EQ(fields.optionalInteger("absent"), std::nullopt);
  EXPECT_EQ(fields.optionalNumber("w"), 1.5);
  EXPECT_EQ(fields.optionalNumber("z"), std::nullopt);
  // An empty object still gives a pointer, which keeps it apart from null.
  EXPECT_NE(fields.optionalObject("extra"), nullptr);
  EXPECT_EQ(fields.optionalObject("z"), nullptr);
  EXPECT_TRUE(fields.ok());

  struct Case {
    const char* what;
    void (*read)(JVFields&);
    const char* failure;
  };
  const Case cases[] = {
      {"missing", [](JVFields& f) { f.string("absent"); }, "key \"absent\" is missing"},
      {"null required", [](JVFields& f) { f.integer("z"); }, "key \"z\" is missing"},
      {"number as string", [](JVFields& f) { f.optionalString("n"); }, "key \"n\": expected a string"},
      {"fraction", [](JVFields& f) { f.integer("w"); }, "key \"w\": expected an integer"},
      {"string as bool", [](JVFields& f) { f.optionalBoolean("s"); }, "key \"s\": expected a boolean"},
      {"object as strings", [](JVFields& f) { f.strings("extra"); }, "key \"extra\": expected an array of strings"},
      {"first kept", [](JVFields& f) { f.integer("s"); f.string("absent"); }, "key \"s\": expected an integer"},
      {"string as number", [](JVFields& f) { f.optionalNumber("s"); }, "key \"s\": expected a number"},
      {"array as object", [](JVFields& f) { f.optionalObject("a"); }, "key \"a\": expected an object"},
      {"nested fault", [](JVFields& f) { f.failNested("extra", "key \"id\" is missing"); },
       "key \"extra\": key \"id\" is missing"},
  };
  for (const Case& c : cases) {
    // Each case needs its own reader because the first failure sticks: in "first kept" the wrong
    // type of s is still reported after the read of a missing key.
    JVFields f(*value.object());
    c.read(f);
    EXPECT_EQ(f.failure(), c.failure) << c.what;
  }
}

}  // namespace
}  // namespace quv::workflow
