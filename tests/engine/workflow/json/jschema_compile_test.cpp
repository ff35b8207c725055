// Compiling the schema subset: the keyword table, the accepted values, and the exact refusal of everything
// else, whole and at the first failure in document order.
#include <string>

#include <gtest/gtest.h>

#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "parsed.h"

namespace quv::workflow {
namespace {

// The description of the refusal, or "ok".
std::string outcome(std::string_view schema) {
  // The schema text must itself be readable JSON, since parse comes first; the refusals collected
  // here are those of JSchema::make.
  auto compiled = JSchema::make(parse(schema));
  return compiled ? "ok" : compiled.error().description();
}

TEST(JSchemaCompile, KeywordTableAndTypeNames) {
  const auto& keywords = JSchema::keywords();
  EXPECT_EQ(keywords.size(), 33u);
  int annotations = 0;
  // Counts the annotation entries. Together with the size above, a keyword that is added, dropped
  // or moved to the other level shows up here even if no other test names it.
  for (const auto& [name, level] : keywords) annotations += level == JSchema::Level::annotation ? 1 : 0;
  EXPECT_EQ(annotations, 11);
  EXPECT_EQ(keywords.at("format"), JSchema::Level::annotation);
  EXPECT_EQ(keywords.at("else"), JSchema::Level::assertion);
  EXPECT_FALSE(keywords.contains("$ref"));
  EXPECT_EQ(JSchema::typeNames().size(), 7u);
  EXPECT_EQ(JSchema::draft, "https://json-schema.org/draft/2020-12/schema");
  EXPECT_EQ(JSchema::keywordName(JSchema::Keyword::additionalProperties), "additionalProperties");
  // "not" and "else" are reserved words in C++, so their enumerators carry a suffix that must not
  // leak into the keyword's text.
  EXPECT_EQ(JSchema::keywordName(JSchema::Keyword::notKeyword), "not");
  EXPECT_EQ(JSchema::keywordName(JSchema::Keyword::elseKeyword), "else");
}

TEST(JSchemaCompile, BooleansAndEmptyObject) {
  auto yes = JSchema::make(JV(true));
  ASSERT_TRUE(yes);
  EXPECT_EQ(yes->root().boolean, true);
  auto no = JSchema::make(JV(false));
  ASSERT_TRUE(no);
  EXPECT_EQ(no->root().boolean, false);
  auto empty = JSchema::make(parse("{}"));
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->root().boolean);
  // An empty object compiles to a schema with no keywords to check, unlike the two boolean schemas
  // above.
  EXPECT_TRUE(empty->root().order.empty());
}

TEST(JSchemaCompile, OrderPropsAndNames) {
  auto schema = JSchema::make(parse(R"({"title":"t","additionalProperties":false,"type":"object",
      "properties":{"b":{},"a":true},"format":"x","required":["a","a"],"minItems":2.0,"maxLength":1e1})"));
  // The streamed message is evaluated only when the assertion fails, so error() is not called on a
  // schema that compiled.
  ASSERT_TRUE(schema) << schema.error().description();
  using K = JSchema::Keyword;
  const auto& root = schema->root();
  // The order follows the document, not the enum or the alphabet. "title" and "format" are
  // annotations and leave no entry, so eight members give six keywords.
  EXPECT_EQ(root.order, (std::vector<K>{K::additionalProperties, K::type, K::properties, K::required, K::minItems,
                                        K::maxLength}));
  ASSERT_EQ(root.props.size(), 2u);
  // Properties keep their document order, b before a, while propNames answers whether a name is
  // present.
  EXPECT_EQ(root.props[0].first, "b");
  EXPECT_EQ(root.props[1].first, "a");
  EXPECT_TRUE(root.propNames.contains("a") && root.propNames.contains("b"));
  // A repeated name in "required" is kept, not refused or merged.
  EXPECT_EQ(root.required, (std::vector<std::string>{"a", "a"}));
  // Limits are taken by value and not by spelling: 2.0 becomes 2 and 1e1 becomes 10.
  EXPECT_EQ(root.minItems, 2);
  EXPECT_EQ(root.maxLength, 10);
  EXPECT_EQ(root.additional->boolean, false);
}

TEST(JSchemaCompile, ExactTextsOfEveryRefusal) {
  // The offending value follows this prefix in Python's notation: a string in single quotes, null
  // as None. One trailing # on the draft's address is accepted, two are not.
  const std::string notDraft = "unsupported schema keyword \"$schema\" at #: only https://json-schema.org/draft/2020-12/schema is supported, not ";
  // Each row is a schema and the whole text of its outcome. An unsupported keyword is reported at
  // the schema that holds it, while a bad value is reported at the keyword itself, as in
  // #/items/minLength. In these paths a slash within a name is written ~1 and a tilde ~0, so a/b
  // appears as a~1b and m~n as m~0n. Values of annotations are not checked: "examples" may be 7
  // and "format" an object. Counts go up to 2147483647, and one more is refused.
  const struct {
    const char* schema;
    std::string expected;
  } cases[] = {
      {R"("text")", "invalid schema at #: a schema must be an object or a boolean"},
      {"3", "invalid schema at #: a schema must be an object or a boolean"},
      {"null", "invalid schema at #: a schema must be an object or a boolean"},
      {"[]", "invalid schema at #: a schema must be an object or a boolean"},
      {R"({"items":[{}]})", "invalid schema at #/items: a schema must be an object or a boolean"},
      {R"({"not":{"else":1}})", "invalid schema at #/not/else: a schema must be an object or a boolean"},
      {R"({"$ref":"#"})", "unsupported schema keyword \"$ref\" at #"},
      {R"({"$defs":{}})", "unsupported schema keyword \"$defs\" at #"},
      {R"({"properties":{"a/b":{"x\ty":1}}})", "unsupported schema keyword \"x\\ty\" at #/properties/a~1b"},
      {R"({"properties":{"m~n":{"patternProperties":{}}}})",
       "unsupported schema keyword \"patternProperties\" at #/properties/m~0n"},
      {R"({"$schema":"https://json-schema.org/draft/2020-12/schema"})", "ok"},
      {R"({"$schema":"https://json-schema.org/draft/2020-12/schema#"})", "ok"},
      {R"({"not":{"$schema":"https://json-schema.org/draft/2020-12/schema#"}})", "ok"},
      {R"({"$schema":"https://json-schema.org/draft/2020-12/schema##"})",
       notDraft + "'https://json-schema.org/draft/2020-12/schema##'"},
      {R"({"$schema":"http://json-schema.org/draft-07/schema#"})", notDraft + "'http://json-schema.org/draft-07/schema#'"},
      {R"({"$schema":5})", notDraft + "5"},
      {R"({"allOf":[{"$schema":null}]})",
       "unsupported schema keyword \"$schema\" at #/allOf/0: only https://json-schema.org/draft/2020-12/schema is supported, not None"},
      {R"({"format":{"any":"thing"},"examples":7})", "ok"},
      {R"({"type":[]})", "ok"},
      {R"({"type":5})", "invalid schema at #/type: type must be a type name or an array of them"},
      {R"({"type":["string",1]})", "invalid schema at #/type: type must be a type name or an array of them"},
      {R"({"type":"int"})", "invalid schema at #/type: unknown type \"int\""},
      {R"({"type":["null","Integer","int"]})", "invalid schema at #/type: unknown type \"Integer\""},
      {R"({"enum":{}})", "invalid schema at #/enum: enum must be an array"},
      {R"({"enum":[]})", "ok"},
      {R"({"required":["a",1]})", "invalid schema at #/required: required must be an array of strings"},
      {R"({"properties":[]})", "invalid schema at #/properties: properties must be an object"},
      {R"({"allOf":[]})", "invalid schema at #/allOf: allOf must be a non-empty array of schemas"},
      {R"({"anyOf":{}})", "invalid schema at #/anyOf: anyOf must be a non-empty array of schemas"},
      {R"({"oneOf":[true,{"type":"x"}]})", "invalid schema at #/oneOf/1/type: unknown type \"x\""},
      {R"({"properties":{"tags":{"minItems":-1}}})",
       "invalid schema at #/properties/tags/minItems: minItems must be a non-negative integer"},
      {R"({"minItems":2147483647})", "ok"},
      {R"({"maxItems":2147483648})", "invalid schema at #/maxItems: maxItems must be a non-negative integer"},
      {R"({"minLength":1.5})", "invalid schema at #/minLength: minLength must be a non-negative integer"},
      {R"({"minLength":"1"})", "invalid schema at #/minLength: minLength must be a non-negative integer"},
      {R"({"maxLength":-0,"minLength":3e0})", "ok"},
      {R"({"minimum":"1"})", "invalid schema at #/minimum: minimum must be a number"},
      {R"({"maximum":true})", "invalid schema at #/maximum: maximum must be a number"},
      {R"({"uniqueItems":1})", "invalid schema at #/uniqueItems: uniqueItems must be a boolean"},
      {R"({"pattern":1})", "invalid schema at #/pattern: pattern must be a string"},
      {R"({"properties":{"name":{"pattern":"\\w+"}}})",
       "unsupported schema keyword \"pattern\" at #/properties/name: pattern \"\\\\w+\": \\w (Unicode word rules) is not supported"},
      {R"({"pattern":"[\\S]"})",
       "unsupported schema keyword \"pattern\" at #: pattern \"[\\\\S]\": \\S inside a character class is not supported"},
      {R"({"pattern":"("})",
       "unsupported schema keyword \"pattern\" at #: pattern \"(\": U_REGEX_MISMATCHED_PAREN at offset 1"},
      {R"({"pattern":"[a"})",
       "unsupported schema keyword \"pattern\" at #: pattern \"[a\": U_REGEX_MISSING_CLOSE_BRACKET at offset 2"},
      // Depth first: the failure inside "properties" comes before the later bad "minItems".
      {R"({"properties":{"a":{"$id":1,"x":1}},"minItems":-1})", "unsupported schema keyword \"x\" at #/properties/a"},
  };
  // A mismatch does not stop the loop, so one run shows every row that differs, each with its
  // schema.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.schema), c.expected) << c.schema;
}

TEST(JSchemaCompile, ErrorValues) {
  auto refused = JSchema::make(parse(R"({"items":{"minLength":-1}})"));
  // Must stop the test if the schema compiles, because the next line reads an error that only a
  // refused result has.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), JSchemaError::invalid("#/items/minLength", "minLength must be a non-negative integer"));
  // Without a reason the text ends at the path; with one, a colon and the reason follow.
  EXPECT_EQ(JSchemaError::unsupported("x", "#").description(), "unsupported schema keyword \"x\" at #");
  EXPECT_EQ(JSchemaError::unsupported("x", "#", "why").description(), "unsupported schema keyword \"x\" at #: why");
}

TEST(JSchemaCompile, IntValueAndGoQuote) {
  const std::string key = "minItems";
  // A whole number passes in any spelling, so 3, 3.0 and 3e0 all give 3, and -0 gives 0. The
  // largest accepted is 2147483647, the top of a 32-bit int.
  for (auto [literal, expected] : std::vector<std::pair<std::string, int>>{
           {"3", 3}, {"3.0", 3}, {"3e0", 3}, {"-0", 0}, {"2147483647", 2147483647}, {"1e1", 10}}) {
    auto value = JSchema::intValue(JV::number(literal), "", key);
    ASSERT_TRUE(value) << literal;
    EXPECT_EQ(*value, expected) << literal;
  }
  // Refused for different causes: a fraction, a negative, 2^31 which is one too many, a value
  // beyond the double range, and text that is no number. JV::number takes such text as it stands,
  // so intValue has to refuse it.
  for (std::string literal : {"1.5", "-1", "2147483648", "1e400", " 3", "3x", ""}) {
    EXPECT_FALSE(JSchema::intValue(JV::number(literal), "", key)) << literal;
  }
  // The tab has a short escape and the quote gets a backslash, while the control character 1 is
  // written as two hex digits.
  EXPECT_EQ(JSchema::goQuote("a\t\"\x01"), "\"a\\t\\\"\\x01\"");
  EXPECT_EQ(JSchema::goQuote(""), "\"\"");
  // Bell comes out as \x07 and not as \a, and é passes through unescaped. The refusal texts above
  // depend on this quoting: a backslash in a pattern is doubled in its message.
  EXPECT_EQ(JSchema::goQuote("\\\n\r\x7f\x07é"), "\"\\\\\\n\\r\\x7f\\x07é\"");
}

}  // namespace
}  // namespace quv::workflow
