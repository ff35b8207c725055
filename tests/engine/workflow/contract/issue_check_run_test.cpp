// The check pipeline: its three results for every kind of input, the schema validator and its loader.
#include "engine/workflow/contract/issue_check_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/workflow/contract_fixture.h"
#include "engine/workflow/contract/contract_file.h"
#include "engine/workflow/contract/issue_check_finding.h"
#include "engine/workflow/contract/issue_template.h"
#include "engine/workflow/contract/validate_contract.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "support/workflow/memory_sources.h"

namespace quv::workflow {
namespace {

using Status = WorkflowCheckResult::Status;

const std::string kSchema12 = ".agent-workflow/schemas/issue-contract-v1.2.0.schema.json";
const std::string kSchema13 = ".agent-workflow/schemas/issue-contract-v1.3.0.schema.json";

// A deliberately small rule set. A "task" must give the field "summary" and nothing else, which is
// why the one-field document in FieldsCases is enough to pass.
constexpr std::string_view kRules = R"({"format": "quv-issue-authoring-rules/1",
  "issue_required": [{"type": "task", "fields": ["summary"]}],
  "research": {"symbolic_repository": "repo3", "artifact_roles": ["working"]}})";

// Stands in as the 1.2.0 schema. An instance without "zzz" breaks it at the root, and an include
// item that is not a string breaks it three levels down, so one instance can show both kinds of
// finding path.
constexpr std::string_view kStrictSchema = R"({"type": "object", "required": ["schema_version", "zzz"],
  "properties": {"scope": {"type": "object", "properties": {"include": {"type": "array", "items": {"type": "string"}}}}}})";

using Files = std::map<std::string, std::string, std::less<>>;

// Returns a new map on each call, so a test may replace or erase a file without touching the
// others. The 1.3.0 schema asks only for schema_version, which lets the baseline contract pass and
// leaves any failure to what the case itself changed.
Files baseFiles() {
  return {{"registry/taxonomy.yaml", std::string(testing::taxonomyText())},
          {"rules/authoring.json", std::string(kRules)},
          {kSchema12, std::string(kStrictSchema)},
          {kSchema13, R"({"type": "object", "required": ["schema_version"]})"}};
}

IssueCheckSources sourcesOf(Files files) { return testing::memorySources(std::move(files)); }

std::string jsonOf(const JV& value) { return JSONIndent::pretty(value); }

// Renders a complete issue body with the given JSON in its contract block. The lead line and the
// Summary section put ordinary prose around the block, so the contract has to be found inside the
// text.
std::string bodyOf(std::string_view contractJSON) {
  return IssueTemplate::init("Lead\n## Summary").value().render({{"Summary", "s"}}, contractJSON).value();
}

// The message comes from IssueCheck::finding, so comparing whole results checks the sentence and
// its detail as well as the code. Blocked means that no verdict could be reached, while failed
// means that the input was judged and refused.
WorkflowCheckResult blocked(std::string_view validator, std::string_view code, std::string_view detail) {
  return {std::string(validator), Status::blocked, {IssueCheck::finding(code, detail)}};
}

WorkflowCheckResult failed(std::string_view validator, std::string_view code, std::string_view detail = {}) {
  return {std::string(validator), Status::failed, {IssueCheck::finding(code, detail)}};
}

// The third result whenever hasFields is false. Its message is written out here and not built
// through IssueCheck::finding, so the text is pinned on its own.
const WorkflowCheckResult kNotGiven{"issue-authoring", Status::notRun,
                                     {{"fields_not_given", std::nullopt, "--fields(작성 필드 문서)가 없어 실행하지 않았다"}}};

// Without a contract the two contract checks still report, as if they had been given empty text.
// They share the decoder's reason but name it by different codes, malformed_instance and
// invalid_json.
TEST(IssueCheckRun, NothingGiven) {
  const auto results = IssueCheck::run(sourcesOf(baseFiles()), {});
  EXPECT_EQ(results, (std::vector<WorkflowCheckResult>{
                         blocked("issue-schema", "malformed_instance", "unexpected end of JSON input"),
                         blocked("issue-contract", "invalid_json", "unexpected end of JSON input"), kNotGiven}));
  EXPECT_EQ(results[0].findings[0].message, "계약이 JSON이 아니다 (unexpected end of JSON input)");
}

TEST(IssueCheckRun, ContractInputs) {
  const IssueCheckSources sources = sourcesOf(baseFiles());
  const JV contract = testing::baselineContract("1.3.0");
  const std::string json = jsonOf(contract);
  const WorkflowCheckResult passedSchema{"issue-schema", Status::passed, {}};
  // The expected contract result comes from calling the validator directly, so the cases check
  // that the pipeline hands it the same contract and session agent. The assertion after it keeps
  // the cases from comparing two equal failures.
  const WorkflowCheckResult passedContract = IssueCheck::validateContract(sources, contract, "AB12");
  ASSERT_EQ(passedContract.status, Status::passed);
  // Two complete bodies in a row hold two marker blocks. The pipeline must refuse to choose
  // between them, even though the first one holds a good contract.
  const std::string twoBlocks = bodyOf(json) + bodyOf("{}");
  const std::string noEnd = ContractFile::startMarker.data() + std::string("\n") + json;
  const std::string notJSON = "{\"a\": }";
  // Grows to at least 1 MiB (1u << 20 is 1,048,576 bytes) of start markers with no end marker.
  // Scanning the rest of the text again from each start marker would make this case very slow.
  std::string hostile;
  while (hostile.size() < (1u << 20)) hostile += ContractFile::startMarker.data() + std::string("\n{ }\n");
  std::string badUTF8 = bodyOf(json);
  // The bytes FF and FE never occur in valid UTF-8. They go in front of the lead line, outside the
  // contract block, and must not stop the block from being read.
  badUTF8.insert(0, "\xff\xfe");
  struct Case {
    std::string name;
    IssueCheckInput input;
    WorkflowCheckResult schema;
    WorkflowCheckResult contract;
  };
  // Carries a read error and no text. The error becomes the detail of both results, but only the
  // schema check has a code of its own for it; the contract check reports invalid_json.
  IssueCheckInput unreadable;
  unreadable.contractError = "open c.json: permission denied";
  // Where the bad JSON sits decides the code. Inside a marker block both checks say
  // malformed_json; text without a marker is decoded whole and gives malformed_instance and
  // invalid_json. The NUL case passes its length of 3, because a string built from the bare
  // literal would stop at the NUL and become a plain "{}". An array does decode, so it is failed
  // and not blocked.
  const std::vector<Case> cases = {
      {"the JSON", {.contract = json, .sessionAgent = "AB12"}, passedSchema, passedContract},
      {"a body with one block", {.contract = bodyOf(json), .sessionAgent = "AB12"}, passedSchema, passedContract},
      {"a body that is not UTF-8", {.contract = badUTF8, .sessionAgent = "AB12"}, passedSchema, passedContract},
      {"two blocks", {.contract = twoBlocks},
       blocked("issue-schema", "duplicate_contract_marker", "2 marker blocks"),
       blocked("issue-contract", "duplicate_contract_marker", "2 marker blocks")},
      {"no end marker", {.contract = noEnd},
       blocked("issue-schema", "missing_issue_contract_marker", ""),
       blocked("issue-contract", "missing_issue_contract_marker", "")},
      {"many start markers and braces, no end marker", {.contract = hostile},
       blocked("issue-schema", "missing_issue_contract_marker", ""),
       blocked("issue-contract", "missing_issue_contract_marker", "")},
      {"a block that is not JSON", {.contract = bodyOf("{}").replace(bodyOf("{}").find("{}"), 2, "{x}")},
       blocked("issue-schema", "malformed_json", JSONV::decode("{x}").error().describe()),
       blocked("issue-contract", "malformed_json", JSONV::decode("{x}").error().describe())},
      {"not JSON", {.contract = notJSON},
       blocked("issue-schema", "malformed_instance", JSONV::decode(notJSON).error().describe()),
       blocked("issue-contract", "invalid_json", JSONV::decode(notJSON).error().describe())},
      {"a NUL byte", {.contract = std::string("{}\0", 3)},
       blocked("issue-schema", "malformed_instance", JSONV::decode(std::string("{}\0", 3)).error().describe()),
       blocked("issue-contract", "invalid_json", JSONV::decode(std::string("{}\0", 3)).error().describe())},
      {"unreadable", unreadable,
       blocked("issue-schema", "unreadable_instance", "open c.json: permission denied"),
       blocked("issue-contract", "invalid_json", "open c.json: permission denied")},
      {"an array", {.contract = "[1]"},
       failed("issue-schema", "missing_declared_schema_version"),
       IssueCheck::validateContract(sources, testing::parseJSON("[1]"), std::nullopt)},
  };
  // No case sets hasFields, so the third result must be the same whatever happens to the contract.
  // The size assertion comes first because the lines after it index into the results.
  for (const auto& c : cases) {
    const auto results = IssueCheck::run(sources, c.input);
    ASSERT_EQ(results.size(), 3u) << c.name;
    EXPECT_EQ(results[0], c.schema) << c.name;
    EXPECT_EQ(results[1], c.contract) << c.name;
    EXPECT_EQ(results[2], kNotGiven) << c.name;
  }
  // The expected contract result of the array case came from the validator itself, so its code is
  // pinned here separately.
  EXPECT_EQ(cases.back().contract.findings.at(0).code, "contract_must_be_object");
}

TEST(IssueCheckSchema, DeclaredVersions) {
  const IssueCheckSources sources = sourcesOf(baseFiles());
  const JV contract = testing::baselineContract("1.3.0");
  struct Case {
    std::optional<std::string> version;  // the JSON of "schema_version", or nothing to remove it
    WorkflowCheckResult result;
  };
  // An absent version and a null one count alike as missing. Any other value is turned into text
  // and looked up: the number 1.3 is unknown although "1.3.0" is supported, and true appears as
  // "True" in the code.
  const std::vector<Case> cases = {
      {std::nullopt, failed("issue-schema", "missing_declared_schema_version")},
      {"null", failed("issue-schema", "missing_declared_schema_version")},
      {"\"1.1.0\"", failed("issue-schema", "unknown_declared_schema_version:1.1.0")},
      {"1.3", failed("issue-schema", "unknown_declared_schema_version:1.3")},
      {"true", failed("issue-schema", "unknown_declared_schema_version:True")},
      {"\"1.3.0\"", {"issue-schema", Status::passed, {}}},
  };
  for (const auto& c : cases) {
    const JV instance = testing::changed(contract, {"schema_version", c.version});
    EXPECT_EQ(IssueCheck::validateSchema(sources, instance), c.result) << c.version.value_or("(absent)");
  }
  // The part of the code after its colon is repeated at the end of the sentence, so the reader
  // sees which version was refused.
  EXPECT_EQ(cases[2].result.findings[0].message, "지원하지 않는 schema_version이다(1.2.0·1.3.0): 1.1.0");
  // An instance that is not an object has no member to read, and counts as one with no declared
  // version.
  EXPECT_EQ(IssueCheck::validateSchema(sources, JV("text")), failed("issue-schema", "missing_declared_schema_version"));
}

// The contract declares 1.3.0, so each case only swaps or removes that version's file. A schema
// that cannot be used gives blocked, since the contract was never held against it.
TEST(IssueCheckSchema, SchemaFilesThatDoNotLoad) {
  const JV contract = testing::baselineContract("1.3.0");
  struct Case {
    std::optional<std::string> schema;  // nothing: no file
    WorkflowCheckResult result;
  };
  // The reasons are taken from the decoder and from JSchema::make on the same text, so these cases
  // pin how they are put together: the bare path for a missing file, the path with a colon and the
  // reason for bad JSON or an invalid schema, and the path, place and detail separated by spaces
  // for an unsupported keyword.
  const std::vector<Case> cases = {
      {std::nullopt, blocked("issue-schema", "missing_schema_file", kSchema13)},
      {"{", blocked("issue-schema", "malformed_schema", kSchema13 + ": " + JSONV::decode("{").error().describe())},
      {R"({"$ref": "#/x"})",
       blocked("issue-schema", "unsupported_schema_keyword:$ref",
               kSchema13 + " " + JSchema::make(testing::parseJSON(R"({"$ref": "#/x"})")).error().path + " " +
                   JSchema::make(testing::parseJSON(R"({"$ref": "#/x"})")).error().detail)},
      {R"({"type": 5})",
       blocked("issue-schema", "invalid_schema",
               kSchema13 + ": " + JSchema::make(testing::parseJSON(R"({"type": 5})")).error().description())},
  };
  for (const auto& c : cases) {
    Files files = baseFiles();
    if (c.schema) files[kSchema13] = *c.schema;
    else files.erase(kSchema13);
    const auto results = IssueCheck::run(sourcesOf(files), {.contract = jsonOf(contract), .sessionAgent = "AB12"});
    EXPECT_EQ(results[0], c.result) << c.schema.value_or("(none)");
    // The contract check does not depend on the schema file, so it passes in every case here.
    EXPECT_EQ(results[1].status, Status::passed);
  }
  EXPECT_TRUE(cases[2].result.findings[0].message.starts_with(
      "스키마에 이 검증기가 지원하지 않는 키워드가 있어 판정하지 않았다: $ref ("))
      << cases[2].result.findings[0].message;
}

TEST(IssueCheckSchema, FindingsCarryTheirPathAndTheSchemasMessage) {
  const IssueCheckSources sources = sourcesOf(baseFiles());
  // Declaring 1.2.0 selects the strict schema. The missing "zzz" is reported at "$", the root, and
  // the number 1 at scope/include/0; the second item, "ok", is a string and gives no finding.
  const JV instance = testing::parseJSON(R"({"schema_version": "1.2.0", "scope": {"include": [1, "ok"]}})");
  const auto expected = JSchema::make(testing::parseJSON(kStrictSchema)).value().validate(instance);
  // Guards the indexing of both lists below, and shows that the schema alone finds these two
  // faults and no more.
  ASSERT_EQ(expected.size(), 2u);
  const WorkflowCheckResult result = IssueCheck::validateSchema(sources, instance);
  EXPECT_EQ(result.status, Status::failed);
  ASSERT_EQ(result.findings.size(), 2u);
  EXPECT_EQ(result.findings[0], (WorkflowCheckFinding{"schema:required", "$", expected[0].message}));
  EXPECT_EQ(result.findings[1], (WorkflowCheckFinding{"schema:type", "scope/include/0", expected[1].message}));
}

TEST(IssueCheckRun, FieldsCases) {
  const IssueCheckSources sources = sourcesOf(baseFiles());
  IssueCheckInput withError{.hasFields = true, .fieldsError = IssueCheckInput::FieldsError{"OSError", "no such file"}};
  struct Case {
    IssueCheckInput input;
    WorkflowCheckResult result;
  };
  // hasFields alone decides whether the authoring check runs: with false, even a text that is not
  // JSON is ignored; with true and no text, the document is read as empty. The first part of a
  // read error joins the code after the colon and the second becomes the detail. The last case
  // passes although no contract is given.
  const std::vector<Case> cases = {
      {{}, kNotGiven},
      {{.hasFields = false, .fields = "garbage"}, kNotGiven},
      {withError, blocked("issue-authoring", "unreadable_document:OSError", "no such file")},
      {{.hasFields = true},
       blocked("issue-authoring", "unreadable_document:JSONDecodeError", "unexpected end of JSON input")},
      {{.hasFields = true, .fields = R"({"issue_type": "task", "fields": {"summary": "s"}})"},
       {"issue-authoring", Status::passed, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(IssueCheck::run(sources, c.input)[2], c.result);
  EXPECT_EQ(cases[2].result.findings[0].message, "작성 필드 문서를 읽을 수 없다: OSError (no such file)");
  // A problem with the fields document leaves the contract results alone, and the other way round.
  const auto results = IssueCheck::run(sources, withError);
  EXPECT_EQ(results[0].findings[0].code, "malformed_instance");
}

TEST(IssueCheckRun, SchemasAreReadAfreshEachRun) {
  auto files = std::make_shared<Files>(baseFiles());
  IssueCheckSources sources = testing::memorySources({});
  // The closure shares the map with the test, so edits made after the sources were built are seen
  // by the next read. memorySources supplies the other members and only read is replaced.
  sources.read = [files](std::string_view path) -> std::optional<std::string> {
    const auto it = files->find(path);
    if (it == files->end()) return std::nullopt;
    return it->second;
  };
  const IssueCheckInput input{.contract = jsonOf(testing::baselineContract("1.3.0")), .sessionAgent = "AB12"};
  // The same sources and input serve all three runs while the file is changed and then removed. A
  // schema kept from the first run would go on passing.
  EXPECT_EQ(IssueCheck::run(sources, input)[0].status, Status::passed);
  (*files)[kSchema13] = R"({"type": "object", "required": ["nope"]})";
  EXPECT_EQ(IssueCheck::run(sources, input)[0].status, Status::failed);
  files->erase(kSchema13);
  EXPECT_EQ(IssueCheck::run(sources, input)[0].findings[0].code, "missing_schema_file");
}

}  // namespace
}  // namespace quv::workflow
