// Validation: every Korean message byte for byte, the order of findings, the type, enum and uniqueness
// rules, and instances of any shape, deep schemas and hostile patterns.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "parsed.h"

namespace quv::workflow {
namespace {

using Part = JSchemaFinding::Part;

// Compiles the text into a schema. A refused schema is recorded as a failure with its description,
// and the caller then gets the schema made from true, so a usable JSchema comes back either way.
// EXPECT_TRUE is needed here because the ASSERT macros return without a value and so only work in
// void functions.
JSchema schemaOf(std::string_view text) {
  auto schema = JSchema::make(parse(text));
  EXPECT_TRUE(schema) << text << ": " << (schema ? "" : schema.error().description());
  return schema ? std::move(*schema) : *JSchema::make(JV(true));
}

// The findings as "path keyword: message" lines.
std::string findings(std::string_view schema, std::string_view instance) {
  std::string out;
  for (const auto& f : schemaOf(schema).validate(parse(instance))) {
    // The newline goes between findings, not after them, so an accepted instance gives the empty
    // string that the passing rows expect.
    if (!out.empty()) out += "\n";
    out += f.pathString() + " " + f.keyword + ": " + f.message;
  }
  return out;
}

// Each row pins the whole list of findings, so a missing, extra or reordered one fails as well as
// a changed message. Values are printed in Python style: true shows as True, null as None and 1E3
// as 1000.0. Lengths count code points: e with a combining accent has length 2, the emoji length
// 1.
TEST(JSchemaValidate, EveryMessage) {
  // Keywords that do not fit the instance's kind are skipped: minItems on "x", maxLength on 12,
  // pattern on 5. With additionalProperties false, one finding at the object lists the extra names
  // in sorted order; with a schema there, each failing member gets its own finding at its own
  // path. A name repeated in required is reported once for each time it appears.
  const struct {
    const char* schema;
    const char* instance;
    // Lines of path, keyword and message joined by newlines, where $ is the root. Empty means that
    // the instance is accepted.
    std::string expected;
  } cases[] = {
      {"false", "1", "$ false: false 스키마는 어떤 값도 받지 않는다"},
      {"false", "null", "$ false: false 스키마는 어떤 값도 받지 않는다"},
      {"true", "[1]", ""},
      {"{}", "{\"a\":1}", ""},
      {R"({"type":"string"})", "1", "$ type: 1의 형식이 string가 아니다"},
      {R"({"type":["string","null"]})", "true", "$ type: True의 형식이 string|null가 아니다"},
      {R"({"type":[]})", "null", "$ type: None의 형식이 가 아니다"},
      {R"({"type":"integer"})", "3", ""},
      {R"({"type":"integer"})", "3.0", ""},
      {R"({"type":"integer"})", "3.5", "$ type: 3.5의 형식이 integer가 아니다"},
      {R"({"type":"integer"})", "true", "$ type: True의 형식이 integer가 아니다"},
      {R"({"type":"number"})", "false", "$ type: False의 형식이 number가 아니다"},
      {R"({"enum":[]})", "1", "$ enum: 1는 허용 값 []가 아니다"},
      {R"({"enum":[1]})", "true", "$ enum: True는 허용 값 [1]가 아니다"},
      {R"({"enum":[1]})", "1.0", ""},
      {R"({"enum":[true]})", "1", "$ enum: 1는 허용 값 [True]가 아니다"},
      {R"({"enum":[[1]]})", "[true]", ""},
      {R"({"enum":["a",{"b":null}]})", "\"c\"", "$ enum: 'c'는 허용 값 ['a', {'b': None}]가 아니다"},
      {R"({"const":[1]})", "[true]", "$ const: [1]여야 한다 (값 [True])"},
      {R"({"const":"x"})", "\"x\"", ""},
      {R"({"required":["a","it's","a"]})", "{}",
       "$ required: 필수 속성 'a'가 없다\n$ required: 필수 속성 \"it's\"가 없다\n$ required: 필수 속성 'a'가 없다"},
      {R"({"required":["a"]})", "[]", ""},
      {R"({"properties":{"a":{}},"additionalProperties":false})", R"({"z":1,"b":2,"a":3})",
       "$ additionalProperties: 허용하지 않는 속성: 'b', 'z'"},
      {R"({"additionalProperties":false,"properties":{"a":{}}})", R"({"a":1,"B":2,"é":3,"b":4})",
       "$ additionalProperties: 허용하지 않는 속성: 'B', 'b', 'é'"},
      {R"({"additionalProperties":{"type":"string"},"properties":{"a":{}}})", R"({"z":1,"a":2,"b":"x","c":null})",
       "c type: None의 형식이 string가 아니다\nz type: 1의 형식이 string가 아니다"},
      {R"({"items":{"type":"string"}})", R"(["a",1,"b",null])",
       "1 type: 1의 형식이 string가 아니다\n3 type: None의 형식이 string가 아니다"},
      {R"({"minItems":2,"maxItems":0})", "[1]", "$ minItems: 항목이 2개 이상이어야 한다 (1개)\n$ maxItems: 항목이 0개 이하여야 한다 (1개)"},
      {R"({"minItems":2})", "\"x\"", ""},
      {R"({"uniqueItems":true})", "[1, 1.0]", "$ uniqueItems: [1, 1.0]에 같은 항목이 있다"},
      {R"({"uniqueItems":true})", R"([{"a":1},{"a":1.0}])", "$ uniqueItems: [{'a': 1}, {'a': 1.0}]에 같은 항목이 있다"},
      {R"({"uniqueItems":true})", "[1, true]", ""},
      {R"({"uniqueItems":true})", "[[1], [true]]", ""},
      {R"({"uniqueItems":false})", "[1, 1]", ""},
      {R"({"minLength":2})", "\"e\u0301\"", ""},
      {R"({"minLength":2})", "\"🎉\"", "$ minLength: '🎉'는 2자 이상이어야 한다"},
      {R"({"maxLength":1})", "\"ab\"", "$ maxLength: 'ab'는 1자 이하여야 한다"},
      {R"({"maxLength":1})", "12", ""},
      {R"({"pattern":"a"})", "\"cat\"", ""},
      {R"({"pattern":"^a"})", "\"cat\"", "$ pattern: 'cat'가 '^a'에 맞지 않는다"},
      {R"({"pattern":"^a"})", "5", ""},
      {R"({"minimum":1})", "1.0", ""},
      {R"({"minimum":1.5})", "-2", "$ minimum: -2는 1.5 이상이어야 한다"},
      {R"({"maximum":10})", "10.5", "$ maximum: 10.5는 10 이하여야 한다"},
      {R"({"maximum":1e2})", "1E3", "$ maximum: 1000.0는 100.0 이하여야 한다"},
      {R"({"minimum":5,"maximum":-5})", "true", ""},
      {R"({"allOf":[{"type":"string"},{"minimum":2}]})", "1",
       "$ type: 1의 형식이 string가 아니다\n$ minimum: 1는 2 이상이어야 한다"},
      {R"({"anyOf":[{"type":"string"},{"minimum":2}]})", "1", "$ anyOf: anyOf의 어느 스키마에도 맞지 않는다"},
      {R"({"anyOf":[{"type":"string"},{"minimum":0}]})", "1", ""},
      {R"({"oneOf":[{"minimum":0},{"maximum":5}]})", "1", "$ oneOf: oneOf의 스키마 2개에 맞는다 (하나여야 한다)"},
      {R"({"oneOf":[{"minimum":3},{"maximum":0}]})", "1", "$ oneOf: oneOf의 어느 스키마에도 맞지 않는다"},
      {R"({"oneOf":[{"minimum":3},{"maximum":5}]})", "1", ""},
      {R"({"not":{"type":"number"}})", "1", "$ not: not 스키마에 맞으면 안 된다"},
      {R"({"not":{"type":"string"}})", "1", ""},
      {R"({"if":{"type":"number"}})", "\"x\"", ""},
      {R"({"then":false,"else":false})", "1", ""},
      {R"({"if":{"minimum":0},"then":{"maximum":5},"else":{"type":"string"}})", "7", "$ maximum: 7는 5 이하여야 한다"},
      {R"({"if":{"minimum":0},"then":{"maximum":5},"else":{"type":"string"}})", "-1",
       "$ type: -1의 형식이 string가 아니다"},
      {R"({"properties":{"a":{"properties":{"b":false}}}})", R"({"a":{"b":0}})",
       "a/b false: false 스키마는 어떤 값도 받지 않는다"},
      {R"({"required":["a"],"properties":{"b":{"type":"string"}},"type":"object"})", R"({"b":1})",
       "$ required: 필수 속성 'a'가 없다\nb type: 1의 형식이 string가 아니다"},
  };
  // Schema and instance are printed on failure because the rows have no names, and EXPECT_EQ lets
  // the remaining rows run.
  for (const auto& c : cases) EXPECT_EQ(findings(c.schema, c.instance), c.expected) << c.schema << " on " << c.instance;
}

// Tests the path order by itself first, then the order in which validate returns real findings.
TEST(JSchemaValidate, FindingsSortedStablyByPath) {
  auto schema = schemaOf(R"({"properties":{"a":false,"B":false},"items":false,"minItems":100,"maxItems":0})");
  std::vector<JSchemaFinding> sorted;
  const std::vector<std::vector<Part>> paths = {{Part::index(10)}, {Part::index(2)}, {Part::key("a")}, {Part::key("B")}, {}};
  // The root comes first, then indexes by number, then keys by their characters. As text, "10"
  // would come before "2"; as numbers, 2 comes before 10. B comes before a because its code is
  // smaller.
  std::vector<std::vector<Part>> expected = {{}, {Part::index(2)}, {Part::index(10)}, {Part::key("B")}, {Part::key("a")}};
  auto copy = paths;
  std::stable_sort(copy.begin(), copy.end(), JSchema::lessPath);
  EXPECT_EQ(copy, expected);
  // A path that is a prefix of another sorts first, so a container's own findings come before
  // those of its elements.
  EXPECT_TRUE(JSchema::lessPath({Part::key("a")}, {Part::key("a"), Part::index(0)}));
  EXPECT_FALSE(JSchema::lessPath({Part::key("a"), Part::index(0)}, {Part::key("a")}));
  // A path must not be less than itself. std::stable_sort requires such a strict order, and equal
  // paths stay in their earlier order because neither is less.
  EXPECT_FALSE(JSchema::lessPath({Part::key("a")}, {Part::key("a")}));

  // Two findings at the root keep the schema's key order after the sort.
  auto arrayFindings = schema.validate(parse("[0,1,2,3,4,5,6,7,8,9,10]"));
  // Eleven elements break minItems 100 and maxItems 0, which gives two findings at the root, and
  // items false adds one for each element: 2 + 11 = 13. The size is asserted first because the
  // lines below index up to 12.
  ASSERT_EQ(arrayFindings.size(), 13u);
  EXPECT_EQ(arrayFindings[0].keyword, "minItems");
  EXPECT_EQ(arrayFindings[1].keyword, "maxItems");
  // Positions 0 and 1 hold the root findings, so position 4 is element 2. Sorted as text, "10"
  // would stand here, right after "0" and "1".
  EXPECT_EQ(arrayFindings[4].pathString(), "2");
  EXPECT_EQ(arrayFindings[12].pathString(), "10");
  JSchemaFinding nested{{Part::key("items"), Part::index(0), Part::key("name")}, "type", ""};
  EXPECT_EQ(nested.pathString(), "items/0/name");
}

// Calls the static rules directly, without compiling a schema, so a failure here points at the
// comparison itself and not at a keyword.
TEST(JSchemaValidate, TypeEnumAndUniqueRules) {
  // An integer is judged by value, not spelling: 1.0 and 1e2 count, and so does a 30-digit number.
  // 1e400 does not, being too large for a double. Booleans are neither integer nor number, and an
  // unknown type name such as float gives false.
  const struct {
    const char* value;
    const char* type;
    bool expected;
  } types[] = {{"1", "integer", true},     {"-0", "integer", true},   {"1.0", "integer", true},
               {"1e2", "integer", true},   {"123456789012345678901234567890", "integer", true},
               {"1.5", "integer", false},  {"1e400", "integer", false}, {"true", "integer", false},
               {"true", "number", false},  {"true", "boolean", true},  {"null", "null", true},
               {"{}", "object", true},     {"[]", "array", true},     {"\"\"", "string", true},
               {"1", "float", false}};
  for (const auto& t : types) EXPECT_EQ(JSchema::isType(parse(t.value), t.type), t.expected) << t.value << " " << t.type;

  // A boolean and a number differ at the top level, so [0] does not hold false, but they are equal
  // inside containers: [[0]] holds [false], and {"a":1} matches {"a":true}. Numbers compare by
  // value, so 0.0 matches -0.
  const struct {
    const char* values;
    const char* instance;
    bool expected;
  } enums[] = {{"[0]", "false", false},      {"[false]", "0", false},   {"[1.0]", "1", true},  {"[true]", "true", true},
               {"[\"1\"]", "1", false},      {"[[0]]", "[false]", true}, {"[{\"a\":1}]", "{\"a\":true}", true},
               {"[2]", "2.0", true},          {"[null]", "null", true},  {"[0.0]", "-0", true}};
  for (const auto& e : enums) {
    // The parsed temporary lives until the end of the full expression, so the array taken from it
    // stays readable during the call.
    EXPECT_EQ(JSchema::enumHas(*parse(e.values).array(), parse(e.instance)), e.expected) << e.values << " " << e.instance;
  }

  // 1e400 and 1e500 count as duplicates because both overflow to the same infinity, while -1e400
  // has the other sign. The order of members does not matter. Unlike the enum rule, this one also
  // keeps booleans and numbers apart inside containers, as the [[1], [true]] row of EveryMessage
  // shows.
  const struct {
    const char* elements;
    bool expected;
  } uniques[] = {{"[1e400, 1e500]", false}, {"[1e400, -1e400]", true}, {"[\"a\", \"a\"]", false},
                 {"[null, null]", false},   {"[{\"a\":1,\"b\":2}, {\"b\":2,\"a\":1}]", false},
                 {"[{\"a\":1}, {\"a\":1,\"b\":2}]", true}, {"[[1,2], [1,2,3]]", true}, {"[false, 0]", true},
                 {"[]", true}};
  for (const auto& u : uniques) EXPECT_EQ(JSchema::unique(*parse(u.elements).array()), u.expected) << u.elements;
}

TEST(JSchemaValidate, InstancesOfAnyShape) {
  // Puts keywords for objects, arrays, strings and numbers in one schema, so each instance meets
  // many that do not fit its kind. The members anyOf, oneOf, not, if and then are written so that
  // they pass for every value.
  auto schema = schemaOf(R"({"type":"object","required":["a"],"properties":{"a":{"items":{"minLength":1}}},
      "additionalProperties":false,"minItems":1,"minLength":1,"pattern":"x","minimum":0,"uniqueItems":true,
      "anyOf":[true],"oneOf":[true],"not":false,"if":true,"then":true})");
  for (const char* instance : {"null", "true", "0", "-1e400", "\"\"", "[]", "[[[]]]", "{}", R"({"a":[1,"",[]]})",
                               R"({"a":"x","b":{"c":[]}})"}) {
    const JV value = parse(instance);
    auto found = schema.validate(value);
    // Does not say which instances are valid, only that isValid and validate agree. A change to
    // how either one treats a keyword must keep them in step.
    EXPECT_EQ(schema.isValid(value), found.empty()) << instance;
  }
  // Pins one exact result: minLength skips the number at 0 and the array at 2, so only the empty
  // string at 1 is reported.
  EXPECT_EQ(findings(R"({"type":"object","required":["a"],"properties":{"a":{"items":{"minLength":1}}}})",
                     R"({"a":[1,"",[]]})"),
            "a/1 minLength: ''는 1자 이상이어야 한다");
}

TEST(JSchemaValidate, NodeValidateAppendsAtTheGivenPath) {
  auto schema = schemaOf(R"({"type":"string"})");
  std::vector<Part> path = {Part::key("outer"), Part::index(3)};
  // Starts with one finding already present, to show that validate appends to the list and does
  // not clear it.
  std::vector<JSchemaFinding> out = {{{}, "earlier", "kept"}};
  schema.root().validate(parse("1"), path, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].keyword, "earlier");
  EXPECT_EQ(out[1].pathString(), "outer/3");
  // The path must come back at its old length, because a caller goes on using the same vector.
  EXPECT_EQ(path.size(), 2u);
}

// A schema as deep as the parser allows, compiled and checked on a worker thread of ordinary size.
TEST(JSchemaValidate, DeepSchemaOnAWorkerThread) {
  std::string schemaText, instanceText;
  // 3,333 "allOf"s of two JSON levels each and 3,332 "not"s of one: the innermost schema's member lies
  // at the parser's deepest level, 9,999.
  const int levels = 6665;
  // Even steps open an allOf, which adds an object and an array; odd steps open a not, which adds
  // one object.
  for (int i = 0; i < levels; ++i) schemaText += i % 2 ? R"({"not":)" : R"({"allOf":[)";
  schemaText += "{\"type\":\"string\"}";
  // Closes in reverse order so that each bracket matches the wrapper it ends.
  for (int i = levels - 1; i >= 0; --i) schemaText += i % 2 ? "}" : "]}";
  std::string outcome;
  // Decoding, compiling, validating and destroying both trees run on this thread's stack, so deep
  // recursion in any of these steps would show here. The result goes into outcome, which is read
  // only after join.
  std::thread worker([&] {
    auto value = JSONV::decode(schemaText);
    if (!value) {
      outcome = "decode: " + value.error().describe();
      return;
    }
    auto schema = JSchema::make(*value);
    if (!schema) {
      outcome = "compile: " + schema.error().description();
      return;
    }
    // The two counts are the findings for a number and for a string.
    outcome = std::to_string(schema->validate(parse("1")).size()) + " " +
              std::to_string(schema->validate(parse("\"s\"")).size());
  });
  worker.join();
  // An even count of "not"s: a number fails and a string passes.
  EXPECT_EQ(outcome, "1 0");
}

TEST(JSchemaValidate, OneSchemaSharedByThreads) {
  const JSchema schema = schemaOf(R"({"items":{"pattern":"^[a-z]+$","minLength":2},"uniqueItems":true})");
  const JV instance = parse(R"(["ab","x","ab","CD"])");
  const auto expected = schema.validate(instance);
  ASSERT_EQ(expected.size(), 3u);  // uniqueItems at the root, minLength at 1, pattern at 3
  std::vector<std::thread> threads;
  // Each thread adds only to its own element, so the counters need no lock, and join comes before
  // they are read.
  std::vector<int> agreed(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while earlier threads still run.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) agreed[t] += schema.validate(instance) == expected ? 1 : 0;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(agreed, std::vector<int>(4, 200));
}

// Covers both outcomes on a long array: 2500 different objects, and 2501 numbers whose only equal
// pair is the last two elements.
TEST(JSchemaValidate, UniqueItemsOverTwoThousandElements) {
  std::string distinct = "[", repeated = "[";
  for (int i = 0; i < 2500; ++i) {
    distinct += (i ? "," : "") + std::string("{\"n\":") + std::to_string(i) + "}";
    repeated += (i ? "," : "") + std::to_string(i);
  }
  // The duplicate is written 2499.0 while the element before it is 2499, so comparing the literal
  // texts would miss it.
  repeated += ",2499.0]";
  distinct += "]";
  auto schema = schemaOf(R"({"uniqueItems":true})");
  EXPECT_TRUE(schema.validate(parse(distinct)).empty());
  auto found = schema.validate(parse(repeated));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].keyword, "uniqueItems");
}

// The pattern can split a run of a's in exponentially many ways, and the final b makes each of
// them fail, so a backtracking matcher would run on for very long. Reaching the limit gives an
// ordinary pattern finding.
TEST(JSchemaValidate, HostilePatternEndsAtTheTimeLimit) {
  auto schema = schemaOf(R"({"properties":{"v":{"pattern":"(a+)+$"}}})");
  const JV instance = parse("{\"v\":\"" + std::string(30, 'a') + "b\"}");
  RegexLimits limits;
  limits.timeLimit = std::chrono::milliseconds(100);
  const auto started = std::chrono::steady_clock::now();
  auto found = schema.validate(instance, limits);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].pathString(), "v");
  EXPECT_EQ(found[0].keyword, "pattern");
  EXPECT_EQ(found[0].message, "'" + std::string(30, 'a') + "b'가 '(a+)+$'에 맞지 않는다");
  // The bound is a hundred times the 100 ms limit, so a slow machine still passes while an
  // unlimited search does not.
  EXPECT_LT(took, std::chrono::seconds(10));
  // A matching value passes under the same limits, so setting a limit does not by itself cause a
  // finding.
  EXPECT_TRUE(schema.validate(parse("{\"v\":\"aaa\"}"), limits).empty());
}

}  // namespace
}  // namespace quv::workflow
