/*
 * Checks how members of a JSON object are read as strings, whole numbers, numbers, booleans and
 * dates, and what a failed read says. One record of good and bad values serves both tests. A
 * Reader goes over it in two styles, the default and bare, whose error wordings differ, while the
 * free functions read the same record held as a JSONValue and answer a mismatch with an empty
 * result instead of an error.
 */
#include "engine/json/json_members.h"

#include <gtest/gtest.h>

#include <limits>

namespace quv {
namespace {

using json_members::Reader;

JSONObject record() {
  return JSONObject{{"s", "text"}, {"n", 2.5},      {"i", 7},     {"big", 1e19}, {"null", nullptr},
                    {"b", true},   {"d", "2027-01-15T08:00:00Z"}, {"bad", "yesterday"}};
}

// A read that succeeds gives "(read)", which no expected wording contains, so a case that should
// have failed cannot pass unnoticed.
std::string errorOf(const auto& read) { return read ? "(read)" : read.error().describe(); }

TEST(JSONMembers, EachFamilyKeepsItsWording) {
  const JSONObject o = record();
  const Reader articled(o), bare(o, json_members::bare);
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {errorOf(articled.requiredString("n")), errorOf(bare.requiredString("n")),
       "expected a string for the key \"n\"|expected string for the key \"n\""},
      {errorOf(articled.requiredString("null")), errorOf(bare.requiredString("null")),
       "no value for the key \"null\"|no value for the key \"null\""},
      {errorOf(articled.requiredInt("s")), errorOf(bare.requiredInt("s")),
       "expected a whole number for the key \"s\"|expected number for the key \"s\""},
      {errorOf(articled.requiredInt("n")), errorOf(bare.requiredInt("n")),
       "expected a whole number for the key \"n\"|not a whole number"},
      {errorOf(articled.optionalNumber("s")), errorOf(bare.optionalNumber("s")),
       "expected a number for the key \"s\"|expected number for the key \"s\""},
      {errorOf(articled.optionalBool("s")), errorOf(bare.optionalBool("s")),
       "expected a boolean for the key \"s\"|expected boolean for the key \"s\""},
      {errorOf(articled.requiredDate("bad")), errorOf(bare.requiredDate("bad")),
       "\"bad\" is not an ISO-8601 date|not an ISO-8601 date"},
  };
  // Both wordings are joined with "|" so that one string settles a pair, the default style first.
  for (const auto& [a, b, want] : cases) EXPECT_EQ(a + "|" + b, want);
  EXPECT_EQ(articled.requiredInt("i"), 7);
  // An optional read of a null member succeeds with an empty optional, where the required read
  // above fails with "no value".
  EXPECT_EQ(bare.optionalInt("null").value(), std::nullopt);
  EXPECT_TRUE(articled.requiredDate("d").has_value());
}

TEST(JSONMembers, WholeNumbersBeyondTheRangeClampInRecordsAndAreAbsentInInputs) {
  const JSONObject o = record();
  // 1e19 lies above the largest 64-bit integer, about 9.22e18, so a Reader clamps it.
  EXPECT_EQ(Reader(o).requiredInt("big"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Reader(o, json_members::bare).requiredInt("big"), std::numeric_limits<std::int64_t>::max());
  const JSONValue input(o);
  // The free function refuses the same number instead of clamping it.
  EXPECT_EQ(json_members::intMember(input, "big"), std::nullopt);
  EXPECT_EQ(json_members::intMember(input, "i"), 7);
  EXPECT_EQ(json_members::intMember(input, "n"), std::nullopt);
  EXPECT_EQ(json_members::string(input, "n"), nullptr);
  EXPECT_EQ(json_members::stringOrEmpty(input, "s"), "text");
  // A value that is not an object has no members, even when its own text equals the name asked
  // for.
  EXPECT_EQ(json_members::stringOrEmpty(JSONValue("s"), "s"), "");
}

}  // namespace
}  // namespace quv
