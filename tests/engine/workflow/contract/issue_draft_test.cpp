// The authoring fields document read and written, and the contract's issue type.
#include "engine/workflow/contract/issue_draft.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow {
namespace {

// Follows every refusal of a value that is not text. The tests append it to the part that names
// the fields, so both halves of the message are pinned.
constexpr std::string_view kHint =
    " \u2014 every field value is one Markdown string; write a list as \"- AC-1: \u2026\\n- AC-2: \u2026\", not a "
    "JSON array or object";

TEST(IssueDraftReadFields, Refusals) {
  struct Case {
    std::string document;
    std::string message;
  };
  // issue_type is judged before fields, so "{}" is refused for its type alone. Among the values,
  // the first that is not text is named and the others follow in parentheses in document order;
  // "ok" is missing from that list because an empty string is still text. Field names are quoted
  // with escapes, so a tab in a name shows as \t.
  const std::vector<Case> cases = {
      {"", "fields document is not JSON: unexpected end of JSON input"},
      {"[]", "fields document is not an object"},
      {"{}", "fields document has no issue_type"},
      {R"({"issue_type": "", "fields": {}})", "fields document has no issue_type"},
      {R"({"issue_type": 3, "fields": {}})", "fields document has no issue_type"},
      {R"({"issue_type": "bug"})", "fields document has no fields object"},
      {R"({"issue_type": "bug", "fields": []})", "fields document has no fields object"},
      {R"({"issue_type": "bug", "fields": {"ok": "", "list": ["a"], "n": 1, "t": true, "z": null, "o": {}}})",
       "field \"list\" is not text (nor \"n\", \"t\", \"z\", \"o\")" + std::string(kHint)},
      {R"({"issue_type": "bug", "fields": {"a\tb": 1.5}})", "field \"a\\tb\" is not text" + std::string(kHint)},
  };
  for (const auto& c : cases) {
    const auto result = IssueDraft::readFields(c.document);
    ASSERT_FALSE(result) << c.document;
    EXPECT_EQ(result.error().message, c.message) << c.document;
  }
  EXPECT_EQ(IssueDraft::readFields("{\"issue_type\": \"bug\", \"fields\": {\"a\" 1}}").error().message,
            "fields document is not JSON: " + JSONV::decode("{\"issue_type\": \"bug\", \"fields\": {\"a\" 1}}").error().describe());
}

// The fields keep the order z, a, m in which they were written, and neither the unknown member
// "extra" nor an issue_type that comes last disturbs the reading.
TEST(IssueDraftReadFields, TypeAndFieldsInDocumentOrder) {
  const auto result =
      IssueDraft::readFields(R"({"extra": 1, "fields": {"z": "last", "a": "", "m": "x\ny"}, "issue_type": "task"})");
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->type, "task");
  EXPECT_EQ(result->fields, (std::vector<IssueField>{{"z", "last"}, {"a", ""}, {"m", "x\ny"}}));
  EXPECT_TRUE(IssueDraft::readFields(R"({"issue_type": "task", "fields": {}})").value().fields.empty());
}

TEST(IssueDraftFieldsDocument, LayoutAndReadBack) {
  EXPECT_EQ(IssueDraft::fieldsDocument("bug", {}), "{\n  \"issue_type\": \"bug\",\n  \"fields\": {\n  }\n}\n");
  // Picks characters that the writer treats differently: quotes, line ends, the tab, U+2028 and
  // the control character are escaped, while the Korean name and the slash stay as they are. The
  // hex escape \x01 ends at the slash, which is not a hex digit.
  const std::vector<IssueField> fields = {{"problem", "line 1\r\n- \"q\"\t\u2028"}, {"한 필드", ""}, {"x", "\x01/"}};
  const std::string document = IssueDraft::fieldsDocument("fea\"ture", fields);
  EXPECT_EQ(document,
            "{\n  \"issue_type\": \"fea\\\"ture\",\n  \"fields\": {\n"
            "    \"problem\": \"line 1\\r\\n- \\\"q\\\"\\t\\u2028\",\n    \"한 필드\": \"\",\n    \"x\": \"\\u0001/\"\n"
            "  }\n}\n");
  // Reading back gives exactly what was written, CR LF included; line ends are not evened out at
  // this stage.
  EXPECT_EQ(IssueDraft::readFields(document).value(), (IssueDraft::Fields{"fea\"ture", fields}));
}

// Anything but a string at classification.type gives an empty string, so a caller cannot tell a
// missing type from an empty one.
TEST(IssueDraftContractType, OnlyAStringTypeCounts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"classification": {"type": "bug"}})", "bug"},
      {R"({"classification": {"type": 1}})", ""},
      {R"({"classification": ["bug"]})", ""},
      {R"({"type": "bug"})", ""},
      {R"({"classification": {"type": ""}})", ""},
  };
  for (const auto& [json, type] : cases)
    EXPECT_EQ(IssueDraft::contractType(*JSONV::decode(json).value().object()), type) << json;
}

}  // namespace
}  // namespace quv::workflow
