// The parser's document view reads every document as the JSONValue view of the same text does, so a
// decoder gives the same answer through either.
#include "engine/json/json_dom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/json/json_view.h"

namespace quv {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Compares what two views give, all the way down, and the members the other view's object lacks.
void expectSameReading(const json::DOMView& dom, const json::ValueView& value, const std::string& where) {
  ASSERT_EQ(dom.isNull(), value.isNull()) << where;
  ASSERT_EQ(dom.isObject(), value.isObject()) << where;
  ASSERT_EQ(dom.isArray(), value.isArray()) << where;
  ASSERT_EQ(dom.isString(), value.isString()) << where;
  EXPECT_EQ(dom.string(), value.string()) << where;
  EXPECT_EQ(dom.boolean(), value.boolean()) << where;
  const auto a = dom.number(), b = value.number();
  ASSERT_EQ(a.has_value(), b.has_value()) << where;
  if (a) {
    EXPECT_TRUE(*a == *b || (*a != *a && *b != *b)) << where;
  }
  EXPECT_EQ(dom.value(), value.value()) << where;
  std::string domText = "(", valueText = "(";
  EXPECT_EQ(dom.appendJSON(domText), value.value().appendJSON(valueText)) << where;
  EXPECT_EQ(domText, valueText) << where;
  EXPECT_FALSE(dom.member("no such member \x01").has_value()) << where;
  if (value.isObject()) {
    const JSONValue copy = value.value();
    for (const auto& [key, member] : *copy.asObject()) {
      const auto found = dom.member(key);
      ASSERT_TRUE(found.has_value()) << where << " / " << key;
      expectSameReading(*found, json::ValueView(member), where + " / " + key);
    }
  }
  ASSERT_EQ(dom.size(), value.size()) << where;
  std::vector<json::DOMView> elements;
  dom.forEach([&](const json::DOMView& e) {
    elements.push_back(e);
    return true;
  });
  std::size_t i = 0;
  value.forEach([&](const json::ValueView& e) {
    if (i < elements.size()) expectSameReading(elements[i], e, where + " [" + std::to_string(i) + "]");
    ++i;
    return true;
  });
  EXPECT_EQ(i, elements.size()) << where;
}

TEST(JSONDOMView, ReadsTheSuiteAsTheValueDoes) {
  const fs::path suite = fs::path(QUV_TESTDATA_DIR) / "json-test-suite" / "test_parsing";
  json::DOMParser parser;
  std::size_t compared = 0;
  for (const auto& entry : fs::directory_iterator(suite)) {
    const std::string text = readFile(entry.path());
    const auto value = JSONValue::parse(text);
    const auto dom = parser.parse(text);
    ASSERT_EQ(dom.has_value(), value.has_value()) << entry.path().filename();
    if (!value) {
      EXPECT_EQ(dom.error().message, value.error().message) << entry.path().filename();
      continue;
    }
    expectSameReading(*dom, json::ValueView(*value), entry.path().filename().string());
    ++compared;
  }
  EXPECT_GT(compared, 100u);
}

TEST(JSONDOMView, RulesBeyondPlainJSON) {
  const std::string deep512 = std::string(512, '[') + "1" + std::string(512, ']');
  const std::string deep513 = std::string(513, '[') + std::string(513, ']');
  const std::string deep514 = std::string(514, '[') + "1" + std::string(514, ']');
  const char* texts[] = {
      R"({"a":1,"b":{"a":2},"a":3})",                        // a repeated key keeps the last member
      "[18446744073709551616,-99999999999999999999,1e400]",  // beyond the double range: an error
      "[18446744073709551616,-99999999999999999999]",
      "{\"k\":\"\\ud800\"}",  // a lone surrogate
      "[1,2,",
      "",
      // Flat records written straight from the document, and those whose keys need sorting or repeat.
      R"({"a":-0,"b":1.5e-7,"c":1e21,"d":true,"e":null,"f":"\/\\\u0001","g":12345678901234567890})",
      R"({"a":1,"a":2})",
      R"({"b":1,"a":2})",
      "{\"z\":1,\"\u00e9\":2,\"\xc3\xa9\u0301\":3}",  // byte order puts non-ASCII keys after "z"
      "{\"\xc3\xa9\":2,\"z\":1}",
      R"([1,"a",null,true,2.50,-1E+2])",
      R"({"k":{}})",
  };
  json::DOMParser parser;
  std::vector<std::string> all(std::begin(texts), std::end(texts));
  all.insert(all.end(), {deep512, deep513, deep514, deep512});
  for (const std::string& text : all) {
    const auto value = JSONValue::parse(text);
    const auto dom = parser.parse(text);
    ASSERT_EQ(dom.has_value(), value.has_value()) << text.substr(0, 60);
    if (value) {
      expectSameReading(*dom, json::ValueView(*value), text.substr(0, 60));
    } else {
      EXPECT_EQ(dom.error().message, value.error().message) << text.substr(0, 60);
    }
  }
  EXPECT_EQ(parser.parse(texts[0])->member("a")->number(), 3.0);
  EXPECT_FALSE(parser.parse(deep513).has_value());
}

// Reading several members in one pass finds each as member() does: the last of a repeated key, names
// that share a length or a prefix told apart, the empty name, and nothing at all off an object.
TEST(JSONDOMView, MembersFindsEachNameAsMemberDoes) {
  const char* texts[] = {
      R"({"ab":1,"ba":2,"a":3,"":4,"é":5,"long_name_x":6})",
      R"({"ab":1,"ab":7,"abc":8,"b":9,"long_name_y":10})",  // repeated, longer, same length differing last
      R"({"AB":1,"a\u0062":2,"\u00e9":3})",               // escaped names compare as their text
      R"({})",
      R"([{"ab":1}])",
      R"("ab")",
  };
  json::DOMParser parser;
  for (const char* text : texts) {
    const auto dom = parser.parse(text);
    ASSERT_TRUE(dom.has_value()) << text;
    const auto found = dom->members("ab", "ba", "a", "", "é", "long_name_x");
    const std::string_view names[] = {"ab", "ba", "a", "", "é", "long_name_x"};
    for (std::size_t i = 0; i < found.size(); ++i) {
      const auto expected = dom->member(names[i]);
      ASSERT_EQ(found[i].has_value(), expected.has_value()) << text << " / " << names[i];
      if (expected) {
        EXPECT_EQ(found[i]->value(), expected->value()) << text << " / " << names[i];
      }
    }
  }
  EXPECT_EQ(parser.parse(texts[1])->members("ab")[0]->number(), 7.0);
  EXPECT_EQ(parser.parse(texts[2])->members("ab")[0]->number(), 2.0);
}

// A text parsed where it lies, with bytes after it that would change it if they were read as part of it,
// reads exactly as its own copy does: numbers, literals and strings cut at the text's end stay cut.
TEST(JSONDOMParser, ATextParsedInPlaceEndsWhereItsLengthSays) {
  const char* texts[] = {R"({"a":12})", "12", "-1.5", "tru", "nul", R"("ab)", R"({"a":1)", R"([1,2)", R"({"a":"b"})",
                         "{}", "[]", "true", "\"x\""};
  const char* afters[] = {"3", "}", "]", "e", "l\"", "0000", " ,1]"};
  json::DOMParser inPlace, copied;
  for (const char* text : texts) {
    for (const char* after : afters) {
      std::string buffer = std::string(text) + after + std::string(80, '7');
      const std::string_view lying(buffer.data(), std::strlen(text));
      const auto here = inPlace.parse(lying, buffer.size() - lying.size());
      const auto alone = copied.parse(std::string(text));
      const std::string where = std::string(text) + " | " + after;
      ASSERT_EQ(here.has_value(), alone.has_value()) << where;
      if (!here) continue;
      const auto value = JSONValue::parse(text);
      ASSERT_TRUE(value.has_value()) << where;
      expectSameReading(*here, json::ValueView(*value), where);
    }
  }
}

}  // namespace
}  // namespace quv
