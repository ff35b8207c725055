/*
 * Pins down how a workflow taxonomy is read: loading it as JSON, picking out the active issue
 * types, collecting registry ids and building the sorted lists that name missing or unknown
 * entries. Two helpers turn inline JSON into values, and mostly table-driven tests feed those to
 * WorkflowTaxonomy or the IssueCheck functions. Errors are compared as exact strings, so both the
 * wording and which check fires first are fixed here. The tests share no state; loading goes
 * through in-memory sources built inside its own test.
 */
#include "engine/workflow/contract/workflow_taxonomy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/workflow/contract/issue_check_lists.h"
#include "engine/workflow/contract/issue_check_load.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "support/workflow/memory_sources.h"

namespace quv::workflow {
namespace {

// A decoding error fails the test without stopping it, and the caller then gets a default JV. The
// streamed message is evaluated only on failure, so error() is not asked of a successful result.
JV parse(std::string_view text) {
  auto value = JSONV::decode(text);
  EXPECT_TRUE(value) << text << ": " << value.error().description;
  return value ? std::move(*value) : JV();
}

// The text must be a JSON object at top level, because the pointer from object() is dereferenced
// straight away.
WorkflowTaxonomy taxonomy(std::string_view text) { return {*parse(text).object()}; }

TEST(IssueCheckLoad, LoadObject) {
  const std::string yaml = "issue_types:\n  - id: bug\n    status: active\n";
  const auto sources = testing::memorySources({{"t.yaml", yaml},
                                               {"array.yaml", "[]"},
                                               {"empty.yaml", ""},
                                               {"object.yaml", " {\"a\": 1, \"a\": 2, \"b\": null} \n"}});
  // The YAML text is not JSON, so decoding it directly gives the reason that loadObject must
  // repeat after the path. Taking it from the decoder keeps the test independent of the decoder's
  // wording.
  const auto yamlError = JSONV::decode(yaml).error().description;
  ASSERT_FALSE(yamlError.empty());
  struct Case {
    std::string path, failure;
  };
  for (const Case& c : std::vector<Case>{{"t.yaml", "t.yaml: " + yamlError},
                                         {"array.yaml", "array.yaml: not a JSON object"},
                                         {"empty.yaml", "empty.yaml: unexpected end of JSON input"},
                                         {"missing.yaml", "open missing.yaml: file does not exist"},
                                         // Looked up exactly as given.
                                         {"./t.yaml", "open ./t.yaml: file does not exist"}}) {
    const auto loaded = IssueCheck::loadObject(sources, c.path);
    ASSERT_FALSE(loaded) << c.path;
    EXPECT_EQ(loaded.error().message, c.failure);
  }
  const auto loaded = IssueCheck::loadObject(sources, "object.yaml");
  ASSERT_TRUE(loaded) << loaded.error().message;
  // Surrounding whitespace is accepted, the later of two equal keys wins (a is 2, not 1), and a
  // null member is kept rather than dropped.
  EXPECT_EQ(JV(*loaded), parse(R"({"a": 2, "b": null})"));
  // Sources without a reader have no files.
  EXPECT_EQ(IssueCheck::loadObject(IssueCheckSources{}, "t.yaml").error().message,
            "open t.yaml: file does not exist");
}

TEST(WorkflowTaxonomy, ActiveIssueTypesRefusals) {
  struct Case {
    std::string document, error;
  };
  // Repeated ids are reported before bad prefixes: two active bug entries without a prefix give
  // duplicate_registry_id, not invalid_title_prefix. Status must equal "active" exactly, so
  // "Active" leaves no active type. An empty id passes the id check; in the last row it is the
  // absent prefix that fails, and the message ends at the colon because the id is empty.
  const std::vector<Case> cases = {
      {R"({})", "invalid_taxonomy:issue_types"},
      {R"({"issue_types": {}})", "invalid_taxonomy:issue_types"},
      {R"({"issue_types": []})", "invalid_taxonomy:issue_types"},
      {R"({"issue_types": [{"id": "bug", "status": "retired"}, {}]})", "active_issue_types_required"},
      {R"({"issue_types": [{"id": "bug", "status": "Active", "title_prefix": "Bug"}]})",
       "active_issue_types_required"},
      // A non-object item fails wherever it stands, also after the active entries.
      {R"({"issue_types": [{"id": "bug", "status": "active", "title_prefix": "Bug"}, 3]})",
       "invalid_taxonomy:issue_types"},
      {R"({"issue_types": [null, {"id": "bug", "status": "active", "title_prefix": "Bug"}]})",
       "invalid_taxonomy:issue_types"},
      {R"({"issue_types": [{"status": "active", "title_prefix": "Bug"}]})", "invalid_taxonomy:issue_types"},
      {R"({"issue_types": [{"id": 7, "status": "active", "title_prefix": "Bug"}]})",
       "invalid_taxonomy:issue_types"},
      // Ids are all checked before duplicates and prefixes are looked at.
      {R"({"issue_types": [{"id": "bug", "status": "active"}, {"id": "bug", "status": "active"},
                           {"status": "active"}]})",
       "invalid_taxonomy:issue_types"},
      {R"({"issue_types": [{"id": "bug", "status": "active"}, {"id": "bug", "status": "active"}]})",
       "duplicate_registry_id:issue_types"},
      {R"({"issue_types": [{"id": "bug", "status": "active", "title_prefix": "Bug"},
                           {"id": "task", "status": "active", "title_prefix": "Bug"}]})",
       "duplicate_title_prefix:Bug"},
      {R"({"issue_types": [{"id": "bug", "status": "active", "title_prefix": ""}]})", "invalid_title_prefix:bug"},
      {R"({"issue_types": [{"id": "bug", "status": "active", "title_prefix": null}]})",
       "invalid_title_prefix:bug"},
      {R"({"issue_types": [{"id": "bug", "status": "active", "title_prefix": "Bug"},
                           {"id": "", "status": "active"}]})",
       "invalid_title_prefix:"},
  };
  for (const Case& c : cases) {
    const auto [types, error] = taxonomy(c.document).activeIssueTypes();
    EXPECT_EQ(error, c.error) << c.document;
    // A refusal hands back no partial result: in the duplicate prefix row bug is valid on its own,
    // yet types must still be empty.
    EXPECT_EQ(types, WorkflowTaxonomy::IssueTypes{}) << c.document;
  }
}

TEST(WorkflowTaxonomy, ActiveIssueTypesSkipInactiveEntries) {
  // The inactive entries would be errors if they were active: one has no id, one repeats both the
  // id and the prefix of bug, and the last is empty. None of them may count, so only bug and task
  // remain.
  const auto t = taxonomy(R"({"issue_types": [
      {"id": "bug", "status": "active", "title_prefix": "Bug", "rule_id": "TYPE-01"},
      {"status": "retired"},
      {"id": "bug", "status": "draft", "title_prefix": "Bug"},
      {"id": "task", "status": "active", "title_prefix": "Task"},
      {}]})");
  const auto [types, error] = t.activeIssueTypes();
  EXPECT_EQ(error, "");
  ASSERT_EQ(types.types.size(), 2u);
  // The whole entry is stored under its id, including members the selection does not need, such as
  // rule_id.
  EXPECT_EQ(JV(types.types.at("bug")),
            parse(R"({"id": "bug", "status": "active", "title_prefix": "Bug", "rule_id": "TYPE-01"})"));
  // The map goes from title prefix back to id, which works only while no two active types share a
  // prefix.
  EXPECT_EQ(types.prefixes, (std::map<std::string, std::string, std::less<>>{{"Bug", "bug"}, {"Task", "task"}}));
}

TEST(WorkflowTaxonomy, RegistryIDs) {
  // In components an empty id stands before a repeated one, and the empty one is what gets
  // reported.
  const auto t = taxonomy(R"({
      "components": [{"id": "api"}, {"id": ""}, {"id": "api"}],
      "twice": [{"id": "api"}, {"id": "web", "x": 1}, {"id": "api"}],
      "fine": [{"id": "web"}, {"id": "api"}, {"id": "é"}],
      "empty": [],
      "number": [{"id": "a"}, 3],
      "idless": [{"name": "a"}],
      "not_array": {"id": "a"},
      "mixed": [{"id": "a"}, 3, {"id": 4}, {"id": "b"}, {"id": ""}, "c"]})");
  struct Case {
    std::string key;
    std::set<std::string> ids;
    std::string error;
  };
  // A missing key or a value that is not an array counts as an empty registry without an error,
  // whereas activeIssueTypes refuses the same shapes. Rows with an error must also give back no
  // ids, even where valid ones come first, as in twice.
  for (const Case& c : std::vector<Case>{
           {"components", {}, "invalid_registry_id:components"},
           {"twice", {}, "duplicate_registry_id:twice"},
           {"fine", {"api", "web", "é"}, ""},
           {"empty", {}, ""},
           {"missing", {}, ""},
           {"not_array", {}, ""},
           {"number", {}, "invalid_registry_id:number"},
           {"idless", {}, "invalid_registry_id:idless"},
       }) {
    const auto [ids, error] = t.ids(c.key);
    EXPECT_EQ(error, c.error) << c.key;
    // Copied into an ordered set so that the comparison does not depend on the iteration order of
    // ids.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), c.ids) << c.key;
  }
  // Unlike ids, orderedIDs skips what it cannot use: 3, {"id": 4} and "c" drop out, while the
  // empty id stays. Document order is kept and repeats are not removed.
  EXPECT_EQ(t.orderedIDs("mixed"), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(t.orderedIDs("twice"), (std::vector<std::string>{"api", "web", "api"}));
  EXPECT_EQ(t.orderedIDs("missing"), std::vector<std::string>{});
  EXPECT_EQ(t.orderedIDs("not_array"), std::vector<std::string>{});
  // A null list stands for both a missing key and a value of another kind; an empty array gives a
  // real, empty list.
  EXPECT_EQ(t.list("not_array"), nullptr);
  EXPECT_EQ(t.list("missing"), nullptr);
  ASSERT_NE(t.list("empty"), nullptr);
  EXPECT_TRUE(t.list("empty")->empty());
}

TEST(IssueCheckLists, SortedMissing) {
  // Copied out, since the parsed value ends with this statement. The null title counts as present:
  // only absent keys are missing.
  const JObject object = *parse(R"({"title": null, "b": 1, "é": 2})").object();
  constexpr std::string_view required[] = {"zeta", "title", "b", "a", "é", "Z", "ü"};
  // This is byte order: Z (0x5A) precedes a (0x61), and the UTF-8 form of ü, starting with 0xC3,
  // comes after zeta.
  EXPECT_EQ(IssueCheck::sortedMissing(object, required), (std::vector<std::string>{"Z", "a", "zeta", "ü"}));
  EXPECT_EQ(IssueCheck::sortedMissing(object, {}), std::vector<std::string>{});
}

TEST(IssueCheckLists, UnknownIDs) {
  struct Case {
    std::string values;
    std::string unknown;
  };
  const WorkflowTaxonomy::IDSet known{"web"};
  // Strings come first, in byte order and without repeats, then the other values ordered by their
  // Python-like text: 1.0, 10, 2 is text order, as '.' sorts before '0'. Equal values collapse
  // into the first one met, so in the first row 1 also stands for the later true. That equality
  // reaches into arrays, where [true] vanishes behind [1]. Matching against known is
  // case-sensitive, hence Web is unknown although web is known.
  for (const Case& c : std::vector<Case>{
           {R"(["web", 1, "zeta", true, "alpha", "zeta", null])", "alpha,zeta,1,None"},
           {R"(["web", "web"])", ""},
           {R"([])", ""},
           // true comes first, so its text stands for 1 and 1.0 too.
           {R"([true, 1, 1.0, false, 0])", "False,True"},
           {R"([1.0, 1, 10, 2])", "1.0,10,2"},
           {R"([[1], [true], {"a": "b"}, {"a": "b"}, "ü", "z", "", "Web"])", ",Web,z,ü,[1],{'a': 'b'}"},
       }) {
    EXPECT_EQ(IssueCheck::unknownIDs(*parse(c.values).array(), known), c.unknown) << c.values;
  }
}

}  // namespace
}  // namespace quv::workflow
