// The authoring rules: the strict decoder's texts, and the "issue-authoring" judgement of fields documents.
#include "engine/workflow/contract/authoring_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/workflow/contract/issue_authoring_check.h"
#include "engine/workflow/contract/issue_check_finding.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "support/workflow/memory_sources.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;

// Base rules for the tests below, with a few deliberate oddities. "TBD" and "tbd" stand in
// separate entries for the same field, so case and repeated findings can be observed. The empty
// literal for "notes" matches whatever text that field holds. The "source" member has a free shape
// that the loader accepts.
constexpr std::string_view kRules = R"({
  "format": "quv-issue-authoring-rules/1",
  "description": "rules for tests",
  "source": {"any": [1, null]},
  "issue_required": [
    {"type": "task", "fields": ["summary", "scope"]},
    {"type": "research", "fields": ["question"]}
  ],
  "forbidden_patterns": [
    {"field": "summary", "literals": ["TBD", "todo later"]},
    {"field": "notes", "literals": [""]},
    {"field": "summary", "literals": ["tbd"]}
  ],
  "cross_field_duplicates": [{"field": "summary", "depends_on": ["scope", "question"]}],
  "research": {"symbolic_repository": "repo3", "artifact_roles": ["working", "source"]}
})";

// The key is the path the loader opens. If it differed, every load here would end in the "file
// does not exist" error instead of reaching the decoder.
IssueCheckSources sourcesWith(std::string_view rules) {
  return testing::memorySources({{"rules/authoring.json", std::string(rules)}});
}

// The base rules with one top-level member set (a new key goes last) or, for an empty value, removed.
std::string rulesWith(std::string_view key, std::string_view valueJSON) {
  // The object is taken by value because the decoded result is a temporary that ends with this
  // statement, while the loop below still reads the members.
  const JObject base = *JSONV::decode(kRules).value().object();
  JObject changed;
  // An empty valueJSON drops the named member here, so rulesWith("research", "") yields rules
  // without "research". With a value, the old member is copied first and then overwritten by the
  // set after the loop. Values are JSON text, so a string needs its own quotes, as in "\"hello\"".
  for (const auto& member : base.members())
    if (member.key != key || !valueJSON.empty()) changed.set(member.key, member.value);
  if (!valueJSON.empty()) changed.set(std::string(key), JSONV::decode(valueJSON).value());
  // The result goes back to text because the loader reads a file's content, so a changed rule set
  // passes through the same decoder as the base one.
  return JSONIndent::pretty(JV(std::move(changed)));
}

// Gives "(loaded)" for rules that are accepted, so a table row expecting an error fails with a
// readable difference instead of asking a successful result for its error.
std::string loadError(std::string_view rules) {
  const auto loaded = AuthoringRules::load(sourcesWith(rules));
  return loaded ? std::string("(loaded)") : loaded.error().message;
}

// The tables below change one thing in these rules and blame the outcome on that change, which
// holds only while the unchanged rules load.
TEST(AuthoringRulesLoad, TheBaseRulesDecode) {
  const auto rules = AuthoringRules::load(sourcesWith(kRules));
  // This has to be an assertion that stops the test, since the lines after it dereference the
  // result.
  ASSERT_TRUE(rules) << rules.error().message;
  EXPECT_EQ(rules->issueRequired, (std::vector<AuthoringRules::Required>{{"task", {"summary", "scope"}},
                                                                         {"research", {"question"}}}));
  // Three entries for two fields: the two "summary" entries are kept apart, not merged by field.
  EXPECT_EQ(rules->forbiddenPatterns.size(), 3u);
  EXPECT_EQ(rules->crossFieldDuplicates,
            (std::vector<AuthoringRules::CrossField>{{"summary", {"scope", "question"}}}));
  EXPECT_EQ(rules->symbolicRepository, "repo3");
  EXPECT_EQ(rules->artifactRoles, (std::vector<std::string>{"working", "source"}));
  EXPECT_EQ(*rules->required("research"), std::vector<std::string>{"question"});
  // The lookup by issue type is exact in case. "task" is in the rules, yet "Task" gives a null
  // pointer, so a caller has to test the pointer before using it.
  EXPECT_EQ(rules->required("Task"), nullptr);
}

// The table runs from unreadable text through wrong kinds and unknown names to rules that decode
// but cannot be used. It also fixes which fault wins: "{}" lacks every member but is reported for
// its empty format, and the unknown "Roles" is reported although the roles list is missing too.
TEST(AuthoringRulesLoad, DecoderTexts) {
  const std::string F = "rules/authoring.json: ";
  // What follows this prefix depends on depth. A top-level member of the wrong kind, or a list
  // item that is no object, is named with "AuthoringRules." in front. A wrong kind inside an entry
  // names just the member: "fields": null gives "issue_required" alone. The format rows are
  // written out whole because their text also names the kind found and the kind wanted.
  const std::string cannot = "json: cannot unmarshal into Go struct field ";
  struct Case {
    std::string rules;
    std::string message;
  };
  // In the last rows one text covers several faults. An entry spelled "Type" passes the
  // unknown-name test but its value is not read, so the type shows as "". An entry with no fields
  // and a second "task" entry both show "task".
  const std::vector<Case> cases = {
      {"", F + "unexpected end of JSON input"},
      {"[1]", F + "json: cannot unmarshal list into Go value of type issuecheck.AuthoringRules"},
      {"\"x\"", F + "json: cannot unmarshal str into Go value of type issuecheck.AuthoringRules"},
      {rulesWith("format", "1"), F + "json: cannot unmarshal int into Go struct field AuthoringRules.format of type string"},
      {rulesWith("format", "null"),
       F + "json: cannot unmarshal NoneType into Go struct field AuthoringRules.format of type string"},
      {rulesWith("description", "5"), F + cannot + "AuthoringRules.description"},
      {rulesWith("issue_required", "{}"), F + cannot + "AuthoringRules.issue_required"},
      {rulesWith("issue_required", R"([{"type": "a", "fields": ["x"]}, 1])"), F + cannot + "AuthoringRules.issue_required"},
      {rulesWith("issue_required", R"([{"type": "a", "fields": null}])"), F + cannot + "issue_required"},
      {rulesWith("issue_required", R"([{"type": 1, "fields": ["x"]}])"), F + cannot + "issue_required"},
      {rulesWith("issue_required", R"([{"type": "a", "fields": ["x", 2]}])"), F + cannot + "issue_required"},
      {rulesWith("forbidden_patterns", "\"x\""), F + cannot + "AuthoringRules.forbidden_patterns"},
      {rulesWith("forbidden_patterns", R"([{"field": "a", "literals": "TBD"}])"), F + cannot + "forbidden_patterns"},
      {rulesWith("cross_field_duplicates", "null"), F + cannot + "AuthoringRules.cross_field_duplicates"},
      {rulesWith("cross_field_duplicates", R"([{"field": null}])"), F + cannot + "cross_field_duplicates"},
      {rulesWith("research", "[]"), F + cannot + "AuthoringRules.research"},
      {rulesWith("research", R"({"symbolic_repository": 3, "artifact_roles": ["w"]})"), F + cannot + "research"},
      {rulesWith("research", R"({"symbolic_repository": "r", "artifact_roles": [null]})"), F + cannot + "research"},
      {rulesWith("comment", "\"hello\""), F + "json: unknown field \"comment\""},
      {rulesWith("research", R"({"Symbolic_Repository": "r", "Roles": []})"), F + "json: unknown field \"Roles\""},
      {rulesWith("issue_required", R"([{"type": "a", "fields": ["x"], "Note": 1}])"), F + "json: unknown field \"Note\""},
      {rulesWith("format", "\"quv-issue-authoring-rules/2\""),
       F + "format \"quv-issue-authoring-rules/2\", want \"quv-issue-authoring-rules/1\""},
      {"{}", F + "format \"\", want \"quv-issue-authoring-rules/1\""},
      {rulesWith("research", ""), F + "incomplete rules"},
      {rulesWith("research", R"({"symbolic_repository": "repo3", "artifact_roles": []})"), F + "incomplete rules"},
      {rulesWith("issue_required", "[]"), F + "incomplete rules"},
      {rulesWith("issue_required", R"([{"Type": "task", "fields": ["x"]}])"),
       F + "issue_required entry \"\" is empty or repeated"},
      {rulesWith("issue_required", R"([{"type": "task", "fields": []}])"),
       F + "issue_required entry \"task\" is empty or repeated"},
      {rulesWith("issue_required", R"([{"type": "task", "fields": ["a"]}, {"type": "task", "fields": ["b"]}])"),
       F + "issue_required entry \"task\" is empty or repeated"},
  };
  // Whole messages are compared, and the rules text is printed on a mismatch because the rows
  // carry no names.
  for (const auto& c : cases) EXPECT_EQ(loadError(c.rules), c.message) << c.rules;
  // An absent file is reported by the open error as it stands, without the "rules/authoring.json:
  // " prefix that the decoder's errors carry.
  EXPECT_EQ(AuthoringRules::load(testing::memorySources({})).error().message,
            "open rules/authoring.json: file does not exist");
}

TEST(AuthoringRulesLoad, MemberNamesMatchWhateverTheirCase) {
  // FORMAT is the format; description null passes; the later of two case variants replaces the earlier.
  std::string rules = rulesWith("format", "");
  rules = rulesWith("description", "null");
  const JObject base = *JSONV::decode(rules).value().object();
  JObject changed;
  // Renames one key and keeps the order of the members, so the object holds "FORMAT" and no
  // "format".
  for (const auto& member : base.members())
    changed.set(member.key == "format" ? "FORMAT" : member.key, member.value);
  // The object tells keys apart by case, so this adds a second member after "issue_required"
  // instead of replacing it. The loader then meets both spellings in one document.
  changed.set("Issue_Required", JSONV::decode(R"([{"type": "bug", "fields": ["steps"]}])").value());
  // The later value replaces the earlier one whole. Were the two merged, "repo3" from the base
  // "research" would remain and the load below would succeed.
  changed.set("RESEARCH", JSONV::decode(R"({"SYMBOLIC_REPOSITORY": "x", "artifact_roles": ["final"]})").value());
  const auto loaded = AuthoringRules::load(sourcesWith(JSONIndent::pretty(JV(changed))));
  // The research value's upper-case member passes the name test but is not read: the repository is empty.
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().message, "rules/authoring.json: incomplete rules");
  // The same key again, so the value set before is overwritten and "symbolic_repository" now has
  // the spelling that is read.
  changed.set("RESEARCH", JSONV::decode(R"({"symbolic_repository": "x", "artifact_roles": ["final"]})").value());
  const auto again = AuthoringRules::load(sourcesWith(JSONIndent::pretty(JV(changed))));
  ASSERT_TRUE(again) << again.error().message;
  // One entry, "bug": the "task" and "research" entries of the earlier spelling are gone, not
  // extended.
  EXPECT_EQ(again->issueRequired, (std::vector<AuthoringRules::Required>{{"bug", {"steps"}}}));
  EXPECT_EQ(again->symbolicRepository, "x");
  EXPECT_EQ(again->artifactRoles, std::vector<std::string>{"final"});
}

// Builds the expected message through the same finding function as the check, adding the quoted
// literal and the fixed Korean advice. An empty literal is shown as "" in quotes, so it stays
// visible in the message.
std::string forbiddenMessage(std::string_view field, std::string_view literal) {
  return IssueCheck::finding("sufficiency_forbidden_pattern:" + std::string(field),
                             JSchema::goQuote(literal) +
                                 " 포함 — 이 필드에는 이 문구를 쓰지 않는다(빼거나 더 구체적인 말로 바꾼다)")
      .message;
}

// Blocked means the document could not be judged: bad text, wrong shape, or an issue type that is
// a list or object. Failed means it was judged and has findings. An unknown type ends the
// judgement, so the row with a null type and an empty summary yields one code and no
// "missing:summary".
TEST(AuthoringCheck, DocumentsAgainstTheRules) {
  struct Case {
    std::string document;
    Status status;
    // In the order of the findings and with repeats: "TBD and tbd" hits two pattern entries and
    // gives the same code twice.
    std::vector<std::string> codes;
  };
  // The zero byte is appended as a character because a conversion from a plain C string would end
  // before it. The text in front is a document that passes, so the trailing byte alone causes the
  // block.
  const std::string nul = std::string(R"({"issue_type": "task", "fields": {"summary": "s", "scope": "c"}})") + '\0';
  // Blank tests ignore surrounding whitespace, including the wide space U+3000, while the number 4
  // counts as filled. Duplicates are compared trimmed, so " same\n" equals "same", but two blank
  // fields are no duplicates. The artifact fields are compared untrimmed: "repo3 " and " working"
  // fail, whereas a repository of two spaces counts as not given. These artifact rules leave a
  // "task" document alone. "Tbd" passes because patterns are exact in case, and an absent "notes"
  // gives no finding despite its empty literal.
  const std::vector<Case> cases = {
      {"", Status::blocked, {"unreadable_document:JSONDecodeError"}},
      {"{\"issue_type\": \"task\", \"fields\": {\"a\": \"\xff\"}}", Status::blocked, {"unreadable_document:UnicodeDecodeError"}},
      {nul, Status::blocked, {"unreadable_document:UnicodeDecodeError"}},
      {"[]", Status::blocked, {"malformed_document:issue_document_must_carry_issue_type_and_fields"}},
      {"{}", Status::blocked, {"malformed_document:issue_document_must_carry_issue_type_and_fields"}},
      {R"({"issue_type": "task"})", Status::blocked, {"malformed_document:issue_document_must_carry_issue_type_and_fields"}},
      {R"({"issue_type": "task", "fields": []})", Status::blocked,
       {"malformed_document:issue_document_must_carry_issue_type_and_fields"}},
      {R"({"fields": {}})", Status::blocked, {"malformed_document:missing_issue_type"}},
      {R"({"issue_type": ["task"], "fields": {}})", Status::blocked, {"malformed_document:unhashable type: 'list'"}},
      {R"({"issue_type": {}, "fields": {}})", Status::blocked, {"malformed_document:unhashable type: 'dict'"}},
      {R"({"issue_type": "epic", "fields": {}})", Status::failed, {"unknown_issue_type"}},
      {R"({"issue_type": null, "fields": {"summary": ""}})", Status::failed, {"unknown_issue_type"}},
      {R"({"issue_type": 3, "fields": {}})", Status::failed, {"unknown_issue_type"}},
      {R"({"issue_type": "task", "fields": {"summary": "s", "scope": "c"}})", Status::passed, {}},
      {R"({"issue_type": "task", "fields": {"summary": " \n\u3000", "scope": 4}})", Status::failed, {"missing:summary"}},
      {R"({"issue_type": "task", "fields": {"summary": null}})", Status::failed, {"missing:summary", "missing:scope"}},
      {R"({"issue_type": "task", "fields": {"summary": "TBD and tbd", "scope": "x"}})", Status::failed,
       {"sufficiency_forbidden_pattern:summary", "sufficiency_forbidden_pattern:summary"}},
      {R"({"issue_type": "task", "fields": {"summary": "Tbd", "scope": "x"}})", Status::passed, {}},
      {R"({"issue_type": "task", "fields": {"summary": "s", "scope": "x", "notes": ""}})", Status::failed,
       {"sufficiency_forbidden_pattern:notes"}},
      {R"({"issue_type": "task", "fields": {"summary": " same\n", "scope": "same", "question": "same "}})", Status::failed,
       {"cross_field_duplicate:summary:scope", "cross_field_duplicate:summary:question"}},
      {R"({"issue_type": "research", "fields": {"question": "q", "summary": " ", "scope": " "}})", Status::passed, {}},
      {R"({"issue_type": "research", "fields": {"question": "q", "artifact_repository": "  ",
           "exact_relative_path_filename": "docs/a.md", "artifact_role": "working"}})", Status::passed, {}},
      {R"({"issue_type": "research", "fields": {"question": "q", "artifact_repository": "repo3 ",
           "exact_relative_path_filename": "/docs/a.md", "artifact_role": " working"}})",
       Status::failed,
       {"research_artifact_repository_unresolved", "research_exact_relative_path_filename_invalid",
        "research_artifact_role_invalid"}},
      {R"({"issue_type": "research", "fields": {"question": "q", "exact_relative_path_filename": "docs/"}})",
       Status::failed, {"research_exact_relative_path_filename_invalid"}},
      {R"({"issue_type": "task", "fields": {"summary": "s", "scope": "c", "artifact_role": "x"}})", Status::passed, {}},
  };
  const IssueCheckSources sources = sourcesWith(kRules);
  for (const auto& c : cases) {
    const auto result = IssueCheck::validateAuthoringDocument(sources, c.document);
    EXPECT_EQ(result.validator, "issue-authoring");
    EXPECT_EQ(result.status, c.status) << c.document;
    std::vector<std::string> codes;
    for (const auto& finding : result.findings) {
      codes.push_back(finding.code);
      // Findings of this check carry no path; the field is named in the code itself.
      EXPECT_FALSE(finding.path) << c.document;
    }
    EXPECT_EQ(codes, c.codes) << c.document;
  }
  const auto json = IssueCheck::validateAuthoringDocument(sources, "");
  // The decoder's own text has to survive as the detail of the message, not just the code.
  EXPECT_EQ(json.findings.at(0).message,
            IssueCheck::finding("unreadable_document:JSONDecodeError", "unexpected end of JSON input").message);
  // "n" is reported as well, since the empty literal is contained in any string. The findings
  // follow the order of the pattern entries: "summary", then "notes".
  const auto forbidden = IssueCheck::validateAuthoringDocument(
      sources, R"({"issue_type": "task", "fields": {"summary": "todo later", "scope": "x", "notes": "n"}})");
  ASSERT_EQ(forbidden.findings.size(), 2u);
  EXPECT_EQ(forbidden.findings[0].message, forbiddenMessage("summary", "todo later"));
  EXPECT_EQ(forbidden.findings[1].message, forbiddenMessage("notes", ""));
  // Spelled out because the helper uses the same finding function as the check, so a change in how
  // code, field and detail are joined would go unnoticed in the two comparisons above.
  EXPECT_TRUE(forbidden.findings[0].message.ends_with(
      ": summary (\"todo later\" 포함 — 이 필드에는 이 문구를 쓰지 않는다(빼거나 더 구체적인 말로 바꾼다))"))
      << forbidden.findings[0].message;
}

// The document is invalid UTF-8 and would be blocked by itself. That the single finding is
// "rules_unavailable" shows that the state of the rules is reported ahead of the document's.
TEST(AuthoringCheck, RulesUnavailableWhateverTheDocument) {
  for (const std::string_view rules : {std::string_view(), std::string_view("{}")}) {
    // An empty view stands for no rules file at all; "{}" is a file that parses but is refused for
    // its format. Both have to end in the same code with different details.
    const auto sources = rules.empty() ? testing::memorySources({}) : sourcesWith(rules);
    const auto result = IssueCheck::validateAuthoringDocument(sources, "\xff");
    ASSERT_EQ(result.findings.size(), 1u);
    EXPECT_EQ(result.status, Status::blocked);
    EXPECT_EQ(result.findings[0].code, "rules_unavailable");
    EXPECT_EQ(result.findings[0].message,
              IssueCheck::finding("rules_unavailable", AuthoringRules::load(sources).error().message).message);
  }
  EXPECT_EQ(IssueCheck::validateAuthoringDocument(testing::memorySources({}), "").findings[0].message,
            "팩의 검증 규칙 데이터를 읽을 수 없다 (open rules/authoring.json: file does not exist)");
}

TEST(AuthoringRules, ForbiddenDetailOnlyForItsCode) {
  const auto rules = AuthoringRules::load(sourcesWith(kRules)).value();
  // "x tbd" contains the literal of the third entry but not "TBD" of the first, so the detail has
  // to pass over a non-matching entry for the same field.
  const JObject fields = *JSONV::decode(R"({"summary": "x tbd", "scope": 1})").value().object();
  EXPECT_EQ(rules.forbiddenDetail(fields, "missing:summary"), "");
  // The code has the right form, but no pattern names "scope", so the detail is empty.
  EXPECT_EQ(rules.forbiddenDetail(fields, "sufficiency_forbidden_pattern:scope"), "");
  EXPECT_EQ(rules.forbiddenDetail(fields, "sufficiency_forbidden_pattern:summary"),
            "\"tbd\" 포함 — 이 필드에는 이 문구를 쓰지 않는다(빼거나 더 구체적인 말로 바꾼다)");
  // The fields hold no "notes", yet the empty literal is still given as the detail. Whether the
  // field is present is decided where the code is produced, not here.
  EXPECT_EQ(rules.forbiddenDetail(fields, "sufficiency_forbidden_pattern:notes"),
            "\"\" 포함 — 이 필드에는 이 문구를 쓰지 않는다(빼거나 더 구체적인 말로 바꾼다)");
}

}  // namespace
}  // namespace quv::workflow
