// Drafting an issue body from a contract and a fields document, and validating a finished body.
#include "engine/workflow/contract/issue_publish.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/workflow/contract_fixture.h"
#include "engine/workflow/contract/contract_file.h"
#include "engine/workflow/contract/issue_check_run.h"
#include "engine/workflow/contract/issue_draft.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "support/workflow/memory_sources.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;
using Files = std::map<std::string, std::string, std::less<>>;

// The required field is spelled "Summary" just like the template's heading, since the fields read
// from a body carry the heading as their name.
constexpr std::string_view kRules = R"({"format": "quv-issue-authoring-rules/1",
  "issue_required": [{"type": "task", "fields": ["Summary"]}],
  "research": {"symbolic_repository": "repo3", "artifact_roles": ["working"]}})";
// The only template in the base files. Its two headings, Summary and Notes, are the fields a draft
// may fill; a field with another name is refused when the body is rendered.
constexpr std::string_view kTemplate = "Lead line\n\n## Summary\n\n## Notes\n";

// Both schemas accept any object, so the schema check has no complaint about a contract that
// declares a supported version. With just the task template present, a type such as "spike" is
// well formed but has no file.
Files files() {
  return {{"registry/taxonomy.yaml", std::string(testing::taxonomyText())},
          {"rules/authoring.json", std::string(kRules)},
          {".agent-workflow/schemas/issue-contract-v1.2.0.schema.json", R"({"type": "object"})"},
          {".agent-workflow/schemas/issue-contract-v1.3.0.schema.json", R"({"type": "object"})"},
          {".gitlab/issue_templates/task.md", std::string(kTemplate)}};
}

// Sources that also count how often a file was asked for.
struct Counted {
  // Held by a shared pointer because the read function is copied along with the sources. All
  // copies add to this one count, which the test can still read.
  std::shared_ptr<std::atomic<int>> reads = std::make_shared<std::atomic<int>>(0);
  IssueCheckSources sources;
  explicit Counted(Files f = files()) : sources(testing::memorySources(std::move(f))) {
    // The initial read function is copied into the closure before the assignment replaces it.
    // Calling sources.read from inside instead would make the new function call itself.
    sources.read = [read = sources.read, reads = reads](std::string_view path) {
      ++*reads;
      return read(path);
    };
  }
};

std::string contractText() { return JSONIndent::pretty(testing::baselineContract("1.3.0")); }

// The Summary value ends in blank CR LF lines, while bodyText renders the same text without them.
// Tests that expect the two to agree therefore also check that blank line ends do not count.
std::string fieldsText(std::string_view type = "task") {
  return IssueDraft::fieldsDocument(type, {{"Summary", "What to do.\r\n\r\n"}, {"Notes", "- a\n- b"}});
}

std::string bodyText() {
  return IssueTemplate::init(kTemplate).value().render({{"Summary", "What to do."}, {"Notes", "- a\n- b"}},
                                                        contractText()).value();
}

// Leaves the fields document out, so validate gives three results until a test sets input.fields.
// "AB12" is the session agent with which the baseline contract passes.
IssuePublishInput inputOf(std::string body, const IssueCheckSources& sources) {
  return {std::move(body), IssuePublish::templateReader(sources), std::nullopt, "AB12", sources};
}

WorkflowCheckResult notFollowed(std::string message) {
  return {"issue-authoring", Status::blocked, {{"body_does_not_follow_template", std::nullopt, std::move(message)}}};
}

TEST(IssuePublishTemplateReader, RefusesNamesBeforeReading) {
  Counted counted;
  const auto reader = IssuePublish::templateReader(counted.sources);
  // An empty name and names with a slash, a backslash or a dot are refused by their form alone.
  // Each pair also gives the quoted spelling, in which the backslash is doubled.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"", "\"\""}, {"a/b", "\"a/b\""}, {"a\\b", "\"a\\\\b\""}, {"..", "\"..\""}, {"task.md", "\"task.md\""}};
  for (const auto& [type, quoted] : names)
    EXPECT_EQ(reader(type).error().message, "Issue 종류 " + quoted + "의 틀이 없다") << type;
  // Still zero after five refusals, so none of these names was ever turned into a path and asked
  // for.
  EXPECT_EQ(*counted.reads, 0);
  // "spike" is well formed, so the reader does ask for the file, once, and the message then names
  // the path that was not found.
  EXPECT_EQ(reader("spike").error().message,
            "Issue 종류 \"spike\"의 틀(.gitlab/issue_templates/spike.md)이 팩에 없다");
  EXPECT_EQ(*counted.reads, 1);
  EXPECT_TRUE(reader("task"));
  // A template that exists but has no headings gives the error of IssueTemplate::init unchanged,
  // with nothing added about the type or the path.
  Files broken = files();
  broken[".gitlab/issue_templates/task.md"] = "no headings";
  const auto refused = IssuePublish::templateReader(testing::memorySources(broken))("task");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), IssueTemplate::init("no headings").error());
}

TEST(IssuePublishValidate, AGoodBodyPassesAndGivesItsContract) {
  const Counted counted;
  auto input = inputOf(bodyText(), counted.sources);
  input.fields = fieldsText();
  const auto v = IssuePublish::validate(input);
  // The order is schema, contract, authoring, then body-fields. The last one exists only because a
  // fields document was given, and the assertion guards the indexing below.
  ASSERT_EQ(v.results.size(), 4u);
  for (const auto& r : v.results)
    EXPECT_EQ(r.status, Status::passed) << r.validator << ": " << (r.findings.empty() ? "" : r.findings[0].message);
  EXPECT_EQ(v.results[3].validator, "body-fields");
  ASSERT_TRUE(v.contract);
  EXPECT_EQ(JV(*v.contract), testing::baselineContract("1.3.0"));
  // Without a fields document there is no fourth result.
  EXPECT_EQ(IssuePublish::validate(inputOf(bodyText(), counted.sources)).results.size(), 3u);
}

TEST(IssuePublishValidate, BodyProblemsBlockAuthoring) {
  const Counted counted;
  const std::string start(ContractFile::startMarker);
  // A body that is sound except for its contract, which has no classification.type. The contract
  // can be taken out, but there is no type by which to choose a template.
  const auto noType = [] {
    JV c = testing::baselineContract("1.3.0");
    return IssueTemplate::init(kTemplate).value().render({{"Summary", "s"}, {"Notes", "n"}},
                                                          JSONIndent::pretty(testing::changed(c, {"classification/type", std::nullopt}))).value();
  }();
  // Here the type is present and well formed but has no template, so the search gets one step
  // further than with noType.
  const auto spike = [] {
    JV c = testing::baselineContract("1.3.0");
    return IssueTemplate::init(kTemplate).value().render({{"Summary", "s"}, {"Notes", "n"}},
                                                          JSONIndent::pretty(testing::changed(c, {"classification/type", "\"spike\""}))).value();
  }();
  struct Case {
    std::string body;
    std::string message;
    // Whether the contract is still handed back. That depends only on taking it out of the body,
    // so it is true even where the template is missing or the headings do not fit.
    bool contract;
  };
  // The last case keeps the good body from "## Machine" onwards and puts a different heading in
  // front. Its contract is still readable and names the task template, so what fails is the
  // parsing against that template.
  const std::vector<Case> cases = {
      {"just text", "본문에서 계약을 꺼내지 못해 Issue 종류를 모른다: missing_issue_contract_marker", false},
      {"text\n" + start + "\n{}\n", "본문에서 계약을 꺼내지 못해 Issue 종류를 모른다: missing_issue_contract_marker", false},
      {noType, "계약에 classification.type이 없다", true},
      {spike, "Issue 종류 \"spike\"의 틀(.gitlab/issue_templates/spike.md)이 팩에 없다", true},
      {"Lead line\n\n## Other\n\n" + bodyText().substr(bodyText().find("## Machine")),
       IssueTemplate::init(kTemplate).value().parse("Lead line\n\n## Other\n\n" + bodyText().substr(bodyText().find("## Machine"))).error().message,
       true},
  };
  for (const auto& c : cases) {
    auto input = inputOf(c.body, counted.sources);
    input.fields = fieldsText();
    const auto v = IssuePublish::validate(input);
    ASSERT_EQ(v.results.size(), 4u) << c.body;
    EXPECT_EQ(v.results[2], notFollowed(c.message)) << c.body;
    // With no fields read from the body there is nothing to compare, so this result is blocked
    // too. It repeats the code but gives its own message; the reason stands in the authoring
    // result.
    EXPECT_EQ(v.results[3], (WorkflowCheckResult{"body-fields", Status::blocked,
                                                 {{"body_does_not_follow_template", std::nullopt, "본문에서 필드를 읽지 못했다"}}}));
    EXPECT_EQ(v.contract.has_value(), c.contract) << c.body;
    // The schema and contract results are the pipeline's own for the body.
    const auto pipeline = IssueCheck::run(counted.sources, {.contract = c.body, .hasFields = true,
                                                             .fieldsError = IssueCheckInput::FieldsError{"OSError", c.message},
                                                             .sessionAgent = "AB12"});
    EXPECT_EQ(v.results[0], pipeline[0]) << c.body;
    EXPECT_EQ(v.results[1], pipeline[1]) << c.body;
  }
  // No marker at all: the body is read as JSON and refused.
  const auto none = IssuePublish::validate(inputOf("just text", counted.sources));
  // A start marker decides how the text is taken. Without one the whole body is decoded as JSON,
  // and the two checks use their own codes; with one that is never closed, both report the missing
  // marker.
  EXPECT_EQ(none.results[0].findings.at(0).code, "malformed_instance");
  EXPECT_EQ(none.results[1].findings.at(0).code, "invalid_json");
  const auto open = IssuePublish::validate(inputOf("text\n" + start + "\n{}\n", counted.sources));
  EXPECT_EQ(open.results[0].findings.at(0).code, "missing_issue_contract_marker");
  EXPECT_EQ(open.results[1].findings.at(0).code, "missing_issue_contract_marker");
}

TEST(IssuePublishCompareFields, Findings) {
  const std::vector<IssueField> parsed = {{"Summary", "What to do."}, {"Notes", "- a\n- b"}};
  const auto compare = [&](const std::string& doc, std::string_view type = "task") {
    return IssuePublish::compareFields(doc, type, parsed, true);
  };
  EXPECT_EQ(compare(fieldsText()).status, Status::passed);
  // CR LF line ends and blank lines at the ends are no difference.
  EXPECT_EQ(compare(IssueDraft::fieldsDocument("task", {{"Summary", "\n\nWhat to do.\r\n"}, {"Notes", "- a\r\n- b\n\n"}})).status,
            Status::passed);
  // Summary agrees and gives no finding. Extra is only in the document and Notes only in the body,
  // so each side is reported under its own code, the document's side first.
  EXPECT_EQ(compare(IssueDraft::fieldsDocument("task", {{"Summary", "What to do."}, {"Extra", "x"}})),
            (WorkflowCheckResult{"body-fields", Status::failed,
                                 {{"field_not_in_body", "Extra", "본문에 없는 필드"},
                                  {"field_not_in_fields", "Notes", "--fields에 없는 필드"}}}));
  // A different type does not end the comparison: the mismatch comes first and the differing
  // Summary is still reported after it.
  EXPECT_EQ(compare(IssueDraft::fieldsDocument("bug", {{"Summary", "Other."}, {"Notes", "- a\n- b"}})),
            (WorkflowCheckResult{"body-fields", Status::failed,
                                 {{"fields_type_mismatch", std::nullopt, "--fields의 issue_type \"bug\", 계약 \"task\""},
                                  {"field_differs_from_body", "Summary", "본문의 글과 다르다"}}}));
  // NFC and NFD spellings of one type are the same type.
  EXPECT_EQ(compare(IssueDraft::fieldsDocument("caf\u00E9", parsed), "cafe\u0301").status, Status::passed);
  // A document that cannot be read is blocked and not failed, and carries the reader's own
  // message. No field is compared.
  EXPECT_EQ(compare("[]"), (WorkflowCheckResult{"body-fields", Status::blocked,
                                                {{"unreadable_fields", std::nullopt, IssueDraft::readFields("[]").error().message}}}));
}

TEST(IssuePublishDraft, APassingDraft) {
  const Counted counted;
  const auto d = IssuePublish::draft(contractText(), fieldsText(), "AB12", counted.sources);
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(d->type, "task");
  EXPECT_EQ(d->title, *testing::baselineContract("1.3.0").object()->operator[]("title")->string());
  // Equal to a body rendered from the trimmed text, although fieldsText gives Summary with blank
  // lines at its end.
  EXPECT_EQ(d->body, bodyText());
  EXPECT_EQ(d->status(), Status::passed);
  ASSERT_EQ(d->results.size(), 3u);
  // Another session's agent: still a draft, its status says no.
  const auto other = IssuePublish::draft(contractText(), fieldsText(), "CD01", counted.sources);
  ASSERT_TRUE(other);
  EXPECT_NE(other->status(), Status::passed);
}

TEST(IssuePublishDraft, RefusalsReadNothingFurther) {
  using Kind = IssueDraftFailure::Kind;
  const std::string contract = contractText();
  // Used only after the loop. The type is spelled with a combining accent, while the template file
  // added below has the single character in its name.
  JV nfd = testing::changed(testing::baselineContract("1.3.0"), {"classification/type", "\"cafe\u0301\""});
  Files withCafe = files();
  withCafe[".gitlab/issue_templates/caf\u00E9.md"] = std::string(kTemplate);
  struct Case {
    std::string contract;
    std::string fields;
    IssueDraftFailure failure;
    int reads;  // files asked for before the refusal
  };
  const std::string badField = IssueDraft::fieldsDocument("task", {{"Summary", "s"}, {"Unknown", "u"}});
  // The expected reason is taken from rendering the same fields directly, so the case pins only
  // what the draft puts around it.
  const auto unknown = IssueTemplate::init(kTemplate).value().render({{"Summary", "s"}, {"Unknown", "u"}}, contract).error();
  // The read count shows how far a draft got. Bad input, differing types and a badly formed type
  // name are refused before any file is asked for. A missing template or an unknown field costs
  // one read, the template itself, so rules and schemas are not yet touched. An unknown field
  // alone is failed; the other cases are blocked. A contract without a type is compared as an
  // empty string, hence the \"\" in that message.
  const std::vector<Case> cases = {
      {"[1]", fieldsText(), {Kind::blocked, "계약 파일이 JSON 객체가 아니다(Issue 본문이 아니라 계약 JSON을 준다)"}, 0},
      {bodyText(), fieldsText(), {Kind::blocked, "계약 파일이 JSON 객체가 아니다(Issue 본문이 아니라 계약 JSON을 준다)"}, 0},
      {contract, R"({"issue_type": "task", "fields": {"Summary": 3}})",
       {Kind::blocked, "작성 필드 문서: " + IssueDraft::readFields(R"({"issue_type": "task", "fields": {"Summary": 3}})").error().message}, 0},
      {contract, fieldsText("feature"),
       {Kind::blocked, "작성 필드의 issue_type \"feature\"가 계약 classification.type \"task\"와 다르다"}, 0},
      {JSONIndent::pretty(testing::changed(testing::baselineContract("1.3.0"), {"classification/type", std::nullopt})),
       fieldsText(), {Kind::blocked, "작성 필드의 issue_type \"task\"가 계약 classification.type \"\"와 다르다"}, 0},
      {JSONIndent::pretty(testing::changed(testing::baselineContract("1.3.0"), {"classification/type", "\"a.b\""})),
       fieldsText("a.b"), {Kind::blocked, "Issue 종류 \"a.b\"의 틀이 없다"}, 0},
      {JSONIndent::pretty(testing::changed(testing::baselineContract("1.3.0"), {"classification/type", "\"spike\""})),
       fieldsText("spike"), {Kind::blocked, "Issue 종류 \"spike\"의 틀(.gitlab/issue_templates/spike.md)이 팩에 없다"}, 1},
      {contract, badField,
       {Kind::failed, "본문을 만들 수 없다: " + unknown.message + "\n필드 목록: quv workflow show templates task --toc"}, 1},
  };
  for (const auto& c : cases) {
    // Built anew for each case so that the count starts at zero.
    const Counted counted(withCafe);
    const auto d = IssuePublish::draft(c.contract, c.fields, "AB12", counted.sources);
    ASSERT_FALSE(d) << c.failure.message;
    EXPECT_EQ(d.error(), c.failure);
    EXPECT_EQ(*counted.reads, c.reads) << c.failure.message;
  }
  // A template that does not read as one: its own error, after one read.
  Files broken = files();
  broken[".gitlab/issue_templates/task.md"] = "no headings";
  const Counted brokenSources(broken);
  const auto refused = IssuePublish::draft(contract, fieldsText(), "AB12", brokenSources.sources);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (IssueDraftFailure{Kind::blocked, IssueTemplate::init("no headings").error().message}));
  EXPECT_EQ(*brokenSources.reads, 1);
  // A type in NFD against a document in NFC counts as the same type; the template is the document's.
  const Counted counted(withCafe);
  // The contract has the type in NFD and the fields document has it in NFC. The file map compares
  // names byte by byte, so the template is found only because the document's spelling makes the
  // path.
  const auto d = IssuePublish::draft(JSONIndent::pretty(nfd), fieldsText("caf\u00E9"), "AB12", counted.sources);
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(d->type, "caf\u00E9");
}

}  // namespace
}  // namespace quv::workflow
