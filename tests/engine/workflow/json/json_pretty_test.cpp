// The two-space printer: layout, empty containers at every level, literals kept, strings escaped.
#include <gtest/gtest.h>

#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow {
namespace {

std::string prettyOf(std::string_view json) { return JSONIndent::pretty(JSONV::decode(json).value()); }

// The six lines are the outer braces, the line that opens a, its two elements and its closing
// bracket; the empty object stays on its element's line.
TEST(JSONPretty, ArrayHoldingAnEmptyObjectGivesSixLines) {
  EXPECT_EQ(prettyOf(R"({"a":[1,{}]})"), "{\n  \"a\": [\n    1,\n    {}\n  ]\n}");
}

TEST(JSONPretty, EmptyContainersAtEveryLevel) {
  EXPECT_EQ(prettyOf("{}"), "{}");
  EXPECT_EQ(prettyOf("[]"), "[]");
  EXPECT_EQ(prettyOf(R"({"x":{},"y":[],"z":{"w":{}}})"),
            "{\n  \"x\": {},\n  \"y\": [],\n  \"z\": {\n    \"w\": {}\n  }\n}");
  EXPECT_EQ(prettyOf(R"([[],[{}]])"), "[\n  [],\n  [\n    {}\n  ]\n]");
}

TEST(JSONPretty, ScalarsLiteralsAndStrings) {
  // Members keep the order of the document, and numbers keep their literal text: 1.50 does not
  // become 1.5.
  EXPECT_EQ(prettyOf(R"({"b":1.50,"a":-0,"e":1E+2,"t":true,"f":false,"n":null})"),
            "{\n  \"b\": 1.50,\n  \"a\": -0,\n  \"e\": 1E+2,\n  \"t\": true,\n  \"f\": false,\n  \"n\": null\n}");
  EXPECT_EQ(prettyOf(R"({"k\tey":"a\tb/ü\u001b\u2028"})"), "{\n  \"k\\tey\": \"a\\tb/ü\\u001b\\u2028\"\n}");
  EXPECT_EQ(prettyOf(R"("x")"), "\"x\"");
  EXPECT_EQ(prettyOf("7"), "7");
}

TEST(JSONPretty, NestingAsDeepAsTheParserAllows) {
  std::string json;
  // Each round opens an object and an array, so 4999 rounds give 9998 open containers around the
  // 1.
  for (int i = 0; i < 4999; ++i) json += "{\"k\":[";
  json += "1";
  for (int i = 0; i < 4999; ++i) json += "]}";
  const std::string text = prettyOf(json);
  // Printing the parsed output again must give the same text, which checks layout and parser
  // together at this depth.
  EXPECT_EQ(JSONIndent::pretty(JSONV::decode(text).value()), text);
  EXPECT_TRUE(text.starts_with("{\n  \"k\": [\n    {\n      \"k\": [\n"));
  // The 1 sits inside 9998 containers at two spaces each, so 19,996 spaces come before it.
  EXPECT_NE(text.find("\n" + std::string(2 * 9998, ' ') + "1\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n    }\n  ]\n}"));
}

TEST(JSONPretty, LevelIndentsMembersAndTheClosingBracketButNotTheFirstLine) {
  const JV value = JSONV::decode(R"({"a":[1,{}],"b":{}})").value();
  // At level 2 the members are indented by 2 * (2 + 1) = 6 spaces and the closing brace by 4. The
  // first line gets none, because the caller has already written what stands before it.
  EXPECT_EQ(JSONIndent::pretty(value, 2),
            "{\n      \"a\": [\n        1,\n        {}\n      ],\n      \"b\": {}\n    }");
  // Empty containers and scalars take a single line, so the level has nothing to indent and the
  // text is the same at each level.
  for (std::size_t level : {0u, 1u, 5u}) {
    EXPECT_EQ(JSONIndent::pretty(JSONV::decode("{}").value(), level), "{}");
    EXPECT_EQ(JSONIndent::pretty(JSONV::decode("\"é\\t\"").value(), level), "\"é\\t\"");
  }
  // A member printed at its own level reads exactly as it does inside the whole document.
  const std::string whole = JSONIndent::pretty(value);
  // The member a lies one level down, hence level 1; its text must occur unchanged in the whole
  // document.
  EXPECT_NE(whole.find(JSONIndent::pretty(*(*value.object())["a"], 1)), std::string::npos);
}

}  // namespace
}  // namespace quv::workflow
