/*
 * Pins the sentences shown for finding codes. A code is split at its first colon: the part before
 * it is looked up exactly, and a part after it that is not empty is added to the sentence. A code
 * that is not in the table gets a general sentence, so a lookup always gives some text.
 * IssueCheck::finding builds on this lookup and adds the detail in parentheses.
 */
#include "engine/workflow/contract/issue_messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/workflow/contract/issue_check_finding.h"

namespace quv::workflow {
namespace {

TEST(IssueMessages, MessageOfACode) {
  struct Case {
    std::string code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing_schema_file", "팩에 스키마 파일이 없다"},
      {"unsupported_schema_keyword:$ref", "스키마에 이 검증기가 지원하지 않는 키워드가 있어 판정하지 않았다: $ref"},
      {"unknown_declared_schema_version:9.9.9", "지원하지 않는 schema_version이다(1.2.0·1.3.0): 9.9.9"},
      // An empty suffix gives the bare sentence.
      {"missing_schema_file:", "팩에 스키마 파일이 없다"},
      // Only the first colon splits; the suffix keeps the rest whole.
      {"unreadable_document:a:b::c", "작성 필드 문서를 읽을 수 없다: a:b::c"},
      {"no_such_code", "검증 실패"},
      {"no_such_code:x", "검증 실패: x"},
      {"no_such_code:", "검증 실패"},
      {"", "검증 실패"},
      {":x", "검증 실패: x"},
      // The lookup is exact.
      {"Missing_Schema_File", "검증 실패"},
      {" missing_schema_file", "검증 실패"},
      {"missing_schema_file ", "검증 실패"},
      {"missing schema file", "검증 실패"},
      // Two codes share one sentence.
      {"malformed_instance", "계약이 JSON이 아니다"},
      {"invalid_json", "계약이 JSON이 아니다"},
  };
  for (const Case& c : cases) EXPECT_EQ(IssueMessages::message(c.code), c.message) << c.code;
}

// Compares whole sentences that contain quotation marks, where a lost escape or a missing space
// between joined pieces would show up.
TEST(IssueMessages, ThePiecedSentencesHoldTheirQuotes) {
  EXPECT_EQ(IssueMessages::message("malformed_document"),
            "작성 필드 문서가 {\"issue_type\", \"fields\"} 모양이 아니다");
  EXPECT_EQ(IssueMessages::message("unknown_stale_binding_category:old"),
            "disposition이 stale·reauthorize·blocked인 stale_bindings 항목의 binding에 분류 낱말(contract, "
            "authorization 또는 f3, evidence 또는 verification)이 없다 — 예: \"evidence — 이전 시험 수치가 "
            "틀렸다\": old");
}

TEST(IssueMessages, TheTableHoldsEveryCodeOnce) {
  const auto entries = IssueMessages::entries();
  // The exact count makes adding or dropping a sentence a deliberate change: this number has to
  // move with it.
  EXPECT_EQ(entries.size(), 108u);
  std::set<std::string_view> codes;
  std::multiset<std::string_view> sentences;
  for (const auto& [code, sentence] : entries) {
    EXPECT_TRUE(codes.insert(code).second) << "twice: " << code;
    // A code with a colon in it could never be found, since the lookup only uses the part before
    // the first colon.
    EXPECT_EQ(code.find(':'), std::string_view::npos) << code;
    EXPECT_FALSE(sentence.empty()) << code;
    sentences.insert(sentence);
    EXPECT_EQ(IssueMessages::message(code), sentence);
  }
  // The lookup table must be as large as the list it is compared with; an entry lost on the way
  // would make it smaller.
  EXPECT_EQ(IssueMessages::table().size(), entries.size());
  EXPECT_EQ(entries.front().first, "unreadable_instance");
  EXPECT_EQ(entries.back(), (IssueMessages::Entry{"research_artifact_role_invalid",
                                                  "artifact_role이 working·source·final·companion이 아니다"}));
  // Only "malformed_instance" and "invalid_json" share their sentence.
  for (const auto& [code, sentence] : entries) {
    // Needs the finished multiset, hence a second pass over the entries. Counting during the first
    // pass would see a shared sentence only once at its first code.
    const bool shared = code == "malformed_instance" || code == "invalid_json";
    EXPECT_EQ(sentences.count(sentence), shared ? 2u : 1u) << code;
  }
}

// The suffix of the code comes before the detail, as in ": $ref (path loc detail)", and an empty
// detail adds no parentheses. The finding keeps its code whole, suffix included, and has no path.
TEST(IssueCheckFinding, MessageWithDetail) {
  struct Case {
    std::string code, detail, message;
  };
  const std::vector<Case> cases = {
      {"missing_schema_file", ".agent-workflow/schemas/issue-contract-v1.3.0.schema.json",
       "팩에 스키마 파일이 없다 (.agent-workflow/schemas/issue-contract-v1.3.0.schema.json)"},
      {"unknown_declared_schema_version:9.9.9", "", "지원하지 않는 schema_version이다(1.2.0·1.3.0): 9.9.9"},
      {"unsupported_schema_keyword:$ref", "path loc detail",
       "스키마에 이 검증기가 지원하지 않는 키워드가 있어 판정하지 않았다: $ref (path loc detail)"},
      {"no_such_code", "why", "검증 실패 (why)"},
      {"no_such_code:v", "", "검증 실패: v"},
      {"", "", "검증 실패"},
  };
  for (const Case& c : cases) {
    const WorkflowCheckFinding f = IssueCheck::finding(c.code, c.detail);
    EXPECT_EQ(f, (WorkflowCheckFinding{c.code, std::nullopt, c.message})) << c.code;
  }
}

}  // namespace
}  // namespace quv::workflow
