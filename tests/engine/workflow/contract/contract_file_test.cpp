// The contract block: extract's outcomes, and its scanner against the block's regular expression.
#include "engine/workflow/contract/contract_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow {
namespace ContractFile {
void PrintTo(const Block& b, std::ostream* os) {
  *os << "[" << b.begin << ", " << b.end << ") json [" << b.jsonBegin << ", " << b.jsonEnd << ")";
}
}  // namespace ContractFile
namespace {

const std::string kStart(ContractFile::startMarker);
const std::string kEnd(ContractFile::endMarker);

std::string block(std::string_view json, std::string_view before = "\n", std::string_view after = "\n") {
  return kStart + std::string(before) + std::string(json) + std::string(after) + kEnd;
}

std::string parserText(std::string_view json) { return JSONV::decode(json).error().describe(); }

TEST(ContractFileExtract, Outcomes) {
  struct Case {
    std::string body;
    std::optional<ContractFailure> failure;  // none: the contract object
  };
  const ContractFailure missing{"missing_issue_contract_marker", ""};
  const std::vector<Case> cases = {
      {"## Machine-readable Contract\n\nno block here", missing},
      {"", missing},
      {kStart + "\n{\"a\": 1}\n", missing},
      {kStart + "\n\"{}\"\n" + kEnd, missing},
      {kStart + "x{}\n" + kEnd, missing},
      {kStart + "{}x" + kEnd, missing},
      {kStart + "{}\u200b" + kEnd, missing},
      {block("{}") + "\n" + block("{\"b\": 2}"), ContractFailure{"duplicate_contract_marker", "2 marker blocks"}},
      {block("{}") + block("{}") + block("{}"), ContractFailure{"duplicate_contract_marker", "3 marker blocks"}},
      {block("{[1, 2]}"), ContractFailure{"malformed_json", parserText("{[1, 2]}")}},
      {block("{\"a\": 1,}"), ContractFailure{"malformed_json", parserText("{\"a\": 1,}")}},
      // The first "}" that whitespace and an end marker follow closes the block, inside a string too.
      {block("{\"s\": \"} " + kEnd + "\"}"), ContractFailure{"malformed_json", parserText("{\"s\": \"}")}},
      {"intro\n" + block("{\"b\": 1, \"a\": {\"c\": []}}") + "\n", std::nullopt},
      {block("{\"k\": 1}", "\u0085\u2028\u3000\x1c", "\u3000\u0085\u2029\x1f\u00a0"), std::nullopt},
      {block("{\"k\": 1}", "", ""), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto result = ContractFile::extract(c.body);
    if (c.failure) {
      ASSERT_FALSE(result) << c.body;
      EXPECT_EQ(result.error(), *c.failure) << c.body;
    } else {
      ASSERT_TRUE(result) << c.body << ": " << result.error().code << " " << result.error().detail;
    }
  }
  EXPECT_EQ(JSONV::repr(JV(ContractFile::extract(cases[12].body).value())), "{'b': 1, 'a': {'c': []}}");
  EXPECT_EQ(JSONV::repr(JV(ContractFile::extract(cases[13].body).value())), "{'k': 1}");
}

// The group of a block always opens with a brace, so the values that are no object are judged where the
// group's text is decoded.
TEST(ContractFileExtract, ValuesThatAreNoObject) {
  const std::vector<std::pair<std::string, std::string>> values = {
      {"[1]", "list"}, {"1.0", "float"}, {"1e5", "float"}, {"-2", "int"}, {"null", "NoneType"},
      {"\"s\"", "str"}, {"true", "bool"}};
  for (const auto& [json, type] : values)
    EXPECT_EQ(ContractFile::decodeObject(json).error(), (ContractFailure{"issue_contract_must_be_object", type}));
  EXPECT_EQ(ContractFile::decodeObject("{\"z\": 1, \"a\": 2}").value().keys(),
            (std::vector<std::string>{"z", "a"}));
  EXPECT_EQ(ContractFile::decodeObject("").error(),
            (ContractFailure{"malformed_json", "unexpected end of JSON input"}));
}

TEST(ContractFile, Contains) {
  EXPECT_TRUE(ContractFile::contains("abc", "bc"));
  EXPECT_FALSE(ContractFile::contains("abc", ""));
  EXPECT_FALSE(ContractFile::contains("", ""));
  EXPECT_TRUE(ContractFile::contains(std::string("a\0b", 3), std::string("\0", 1)));
  EXPECT_FALSE(ContractFile::contains("ab", "abc"));
}

std::vector<ContractFile::Block> regexBlocks(std::string_view body) {
  RegexLimits limits;
  limits.timeLimit = std::chrono::milliseconds(0);
  std::vector<ContractFile::Block> found;
  const auto matches = ContractFile::markerRe()->findAll(body, 0, limits);
  for (const auto& match : matches.value())
    found.push_back({match.groups[0]->first, match.groups[0]->second, match.groups[1]->first, match.groups[1]->second});
  return found;
}

// Bodies made of markers, braces, the class's whitespace and near misses: the scanner finds exactly what
// the regular expression finds.
TEST(ContractFileScanner, AgreesWithTheRegularExpression) {
  const std::vector<std::string> pieces = {
      kStart, kStart, kEnd, kEnd, "{", "{", "}", "}", " ", "\n", "\t", "\v", "\u0085", "\u2028", "\u3000",
      "\u00a0", "\x1c", "\x1f", "\u200b", "x", "\"", "é", "<!--", "-->", "agent-workflow-contract:v1:end",
      "{\"a\": 1}", "\r\n", "\u1680", "\ufeff", kStart + "{", kStart + " \u3000{", "}" + kEnd, "}\u2028\x1e" + kEnd,
      "}\u200b" + kEnd};
  std::mt19937 random(7);
  std::size_t withBlocks = 0;
  for (int round = 0; round < 10000; ++round) {
    std::string body;
    const int count = 1 + static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) body += pieces[random() % pieces.size()];
    const auto expected = regexBlocks(body);
    ASSERT_EQ(ContractFile::blocks(body), expected) << body;
    if (!expected.empty()) ++withBlocks;
  }
  EXPECT_GT(withBlocks, 1000u);
}

TEST(ContractFileScanner, HostileBodyStaysLinear) {
  // Many start markers, each followed by "{" and none by an end marker, then one real block at the end.
  std::string body;
  while (body.size() < (1u << 20)) body += kStart + "\n{ \"x\": 1 }\n";
  body += block("{\"last\": true}");
  const auto found = ContractFile::blocks(body);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(body.substr(found[0].jsonBegin - 1, 1), "\n");
  // The first start marker's brace opens the one match: the end marker is the first that closes it.
  EXPECT_EQ(found[0].begin, 0u);
  EXPECT_EQ(ContractFile::extract(body).error().code, "malformed_json");
}

}  // namespace
}  // namespace quv::workflow
