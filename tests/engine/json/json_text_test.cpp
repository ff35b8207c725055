/*
 * Checks a JSON value that is kept as text. Text handed over as already checked stays byte for
 * byte, text made from a value is canonical, and two texts are equal when their values are. The
 * second test finds one member of an object and expects its text exactly as the source spells it,
 * inner spaces included.
 */
#include "engine/json/json_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace quv {
namespace {

TEST(JSONText, KeepsItsBytesAndComparesByValue) {
  const std::string bytes = R"({"z":1, "a":[1.50,"\u00e9"] })";
  const JSONText kept = JSONText::ofCheckedText(bytes);
  EXPECT_EQ(kept.text(), bytes);
  EXPECT_EQ(kept.value(), JSONValue(JSONObject{{"a", JSONArray{1.5, "\xC3\xA9"}}, {"z", 1}}));
  // From a value: the canonical text.
  const JSONText canonical(kept.value());
  EXPECT_EQ(canonical.text(), "{\"a\":[1.5,\"\xC3\xA9\"],\"z\":1}");
  EXPECT_EQ(kept, canonical);
  EXPECT_FALSE(kept == JSONText(JSONValue(JSONObject{{"z", 2}})));
  EXPECT_EQ(JSONText().text(), "null");
  // JSON has no spelling for infinity, so this value cannot be expressed as text, even nested in
  // an array.
  const JSONText inexpressible(JSONValue(JSONArray{std::numeric_limits<double>::infinity()}));
  EXPECT_FALSE(inexpressible.expressible());
  EXPECT_TRUE(kept.expressible());
}

TEST(JSONText, FindsTheTextOfAMember) {
  const std::string deep = std::string(100, '[') + "1" + std::string(100, ']');
  const std::vector<std::tuple<std::string, std::optional<std::string>>> cases{
      {R"({"payload":{"a":[1,2]},"type":"goal"})", R"({"a":[1,2]})"},
      {R"( { "type" : "x" , "payload" : [ 1 , "}" ] } )", R"([ 1 , "}" ])"},
      {R"({"s":"a \"payload\": 1 {[","payload":"\"q\\"})", R"("\"q\\")"},
      {R"({"x":{"payload":1},"payload":-2.5e3})", "-2.5e3"},
      {R"({"payload":1,"payload":{"last":true}})", R"({"last":true})"},  // a repeated key keeps the last
      {R"({"payload":null})", "null"},
      {R"({"payload":)" + deep + "}", deep},
      {R"({"x":{"payload":1}})", std::nullopt},  // only the object's own members
      {R"({"pay\u006coad":1})", std::nullopt},   // a key written with escapes is not found
      {R"([{"payload":1}])", std::nullopt},
      {R"("payload")", std::nullopt},
      {"{}", std::nullopt},
  };
  // Several cases hold decoys: a "}" inside a string must not end the array around it, and
  // "payload" quoted inside another member's string must not count as a key.
  for (const auto& [object, expected] : cases) {
    const auto found = json::memberText(object, "payload");
    EXPECT_EQ(found ? std::optional<std::string>(std::string(*found)) : std::nullopt, expected) << object;
  }
}

}  // namespace
}  // namespace quv
