// The index records' JSON form, both ways, and the texts of WorkflowError.
#include "engine/workflow/pack/workflow_records.h"

#include <gtest/gtest.h>

#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/pack/workflow_error.h"

namespace quv::workflow {
namespace {

// For literals in the tests, which must be valid JSON; what the decoders refuse is the shape of
// the value, not its syntax.
JV parse(std::string_view text) { return JSONV::decode(text).value(); }

// Takes any decoder whose error is itself the sentence, and turns success into "decoded", so each
// check is one comparison of strings.
template <typename Decode>
std::string faultOf(Decode decode, std::string_view text) {
  const auto decoded = decode(parse(text));
  return decoded ? "decoded" : decoded.error();
}

TEST(WorkflowRecords, EntryDecodesRequiredAndOptionalFields) {
  // Only the four required fields. A size of -3 passes: the decoder checks that it is an integer,
  // not its range.
  const WorkflowEntry bare = WorkflowRecords::entry(parse(R"({"kind":"k","id":"i","path":"p","size":-3})")).value();
  EXPECT_EQ(bare, (WorkflowEntry{.kind = "k", .id = "i", .path = "p", .size = -3}));
  // Covers the lenient side: a null version counts as absent, 5.0 is taken as the integer 5, the
  // unknown key "extra" is ignored, and the blanks around the title are kept.
  const WorkflowEntry full = WorkflowRecords::entry(parse(
      R"({"kind":"k","id":"i","version":null,"path":"p","title":" T ","aliases":[],"size":5.0,"corrected":true,)"
      R"("added":false,"version_corrected":true,"original_version":"0.9","extra":{"x":1}})")).value();
  EXPECT_FALSE(full.version);
  EXPECT_EQ(full.title, " T ");
  // An empty array is a present value, and the next line makes sure that it is not confused with
  // absent aliases.
  EXPECT_EQ(full.aliases, std::vector<std::string>{});
  EXPECT_NE(full.aliases, std::nullopt);
  EXPECT_EQ(full.size, 5);
  EXPECT_EQ(full.corrected, true);
  EXPECT_EQ(full.added, false);
  EXPECT_EQ(full.versionCorrected, true);
  EXPECT_EQ(full.originalVersion, "0.9");

  // Wrapped in a lambda so that it can be handed to faultOf as a value. The faults differ in kind:
  // null in a required key is reported as missing, another wrong type by the type expected, and a
  // single wrong element refuses the whole array.
  const auto entry = [](const JV& v) { return WorkflowRecords::entry(v); };
  EXPECT_EQ(faultOf(entry, R"({"kind":"k","id":"i","path":"p","size":"3"})"), "key \"size\": expected an integer");
  EXPECT_EQ(faultOf(entry, R"({"kind":"k","id":"i","path":"p","size":3,"aliases":["a",1]})"),
            "key \"aliases\": expected an array of strings");
  EXPECT_EQ(faultOf(entry, R"({"kind":"k","id":"i","path":"p"})"), "key \"size\" is missing");
  EXPECT_EQ(faultOf(entry, R"({"kind":"k","id":null,"path":"p","size":1})"), "key \"id\" is missing");
  EXPECT_EQ(faultOf(entry, R"({"kind":"k","id":"i","path":"p","size":1.5})"), "key \"size\": expected an integer");
  EXPECT_EQ(faultOf(entry, R"({"kind":"k","id":"i","path":"p","size":1,"corrected":1})"),
            "key \"corrected\": expected a boolean");
  EXPECT_EQ(faultOf(entry, "[]"), "not an object");
}

TEST(WorkflowRecords, CorrectionAndKnownIssueDecode) {
  // The key here is spelled like the C++ field, which the decoder does not know, so the flag is
  // not set by it. The JSON name is quv_authored, as the next check shows.
  const auto correction = WorkflowRecords::correction(parse(
      R"({"id":"C","decision":"d","reason":"r","target":"t","op":"o","quvAuthored":true})")).value();
  EXPECT_FALSE(correction.quvAuthored);
  EXPECT_EQ(WorkflowRecords::correction(parse(R"({"id":"C","decision":"d","reason":"r","target":"t","op":"o",)"
                                              R"("quv_authored":true})"))->quvAuthored,
            true);
  const auto issue = WorkflowRecords::knownIssue(parse(R"({"kind":"missing_ref","path":"p","line":0,"ref":"r"})"));
  EXPECT_EQ(issue.value(), (WorkflowKnownIssue{.kind = "missing_ref", .path = "p", .line = 0, .ref = "r"}));
  const auto knownIssue = [](const JV& v) { return WorkflowRecords::knownIssue(v); };
  // An optional field may be missing, but when present with the wrong type it is refused, not
  // dropped.
  EXPECT_EQ(faultOf(knownIssue, R"({"kind":"k","path":"p","ref":"r","detail":5})"),
            "key \"detail\": expected a string");
  // A fault inside the list is prefixed with the position of the element, counted from 0.
  EXPECT_EQ(WorkflowRecords::catalog("[1]").error(), "element 0: not an object");
}

TEST(WorkflowRecords, EncodeWritesFieldOrderAndLeavesAbsentFieldsOut) {
  // Title, corrected and versionCorrected are not set, so their keys must not appear, not even as
  // null. The keys follow a fixed order, with original_version last.
  const WorkflowEntry entry{.kind = "k", .id = "i", .version = "2", .path = "p", .aliases = std::vector<std::string>{"a"},
                            .size = 7, .added = true, .originalVersion = "1"};
  const JV json = WorkflowRecords::json(entry);
  EXPECT_EQ(json.object()->keys().toVector(),
            (std::vector<std::string>{"kind", "id", "version", "path", "aliases", "size", "added", "original_version"}));
  EXPECT_EQ(*(*json.object())["size"], JV::number("7"));
  // Decoding the result gives an equal entry, so the fields left out come back as absent.
  EXPECT_EQ(WorkflowRecords::entry(json).value(), entry);

  // Filled by position, so the order of the struct's fields matters here. The false flag is still
  // written, unlike a field that is absent.
  const WorkflowCorrection correction{"C", "d", "r", "t", "o", false};
  EXPECT_EQ(WorkflowRecords::json(correction).object()->keys().toVector(),
            (std::vector<std::string>{"id", "decision", "reason", "target", "op", "quv_authored"}));
  EXPECT_EQ(WorkflowRecords::correction(WorkflowRecords::json(correction)).value(), correction);
  // Shows absent against empty: the line is not set and has no key, while detail is an empty
  // string and is written.
  const WorkflowKnownIssue issue{.kind = "k", .path = "p", .ref = "r", .detail = ""};
  EXPECT_EQ(WorkflowRecords::json(issue).object()->keys().toVector(),
            (std::vector<std::string>{"kind", "path", "ref", "detail"}));
  EXPECT_EQ(WorkflowRecords::knownIssue(WorkflowRecords::json(issue)).value(), issue);
}

TEST(WorkflowError, DescriptionsAndEquality) {
  // The count is the number of candidates, and the kind gets a plain "s" whatever the count, so
  // one candidate reads "1 sections".
  EXPECT_EQ(WorkflowError::ambiguous("document", "x", {"a", "b", "c"}).description(),
            "3 documents match \"x\": a, b, c");
  EXPECT_EQ(WorkflowError::ambiguous("section", "2", {"a"}).description(), "1 sections match \"2\": a");
  // The query is quoted as it was given, including its blanks.
  EXPECT_EQ(WorkflowError::notFound("section", "  intro ").description(), "no section matches \"  intro \"");
  EXPECT_EQ(WorkflowError::message("pack: index is unreadable").description(), "pack: index is unreadable");
  EXPECT_EQ(WorkflowError::ambiguous("d", "x", {"a", "b"}), WorkflowError::ambiguous("d", "x", {"a", "b"}));
  // The order of the candidates is part of the value, as it is part of the text.
  EXPECT_NE(WorkflowError::ambiguous("d", "x", {"a", "b"}), WorkflowError::ambiguous("d", "x", {"b", "a"}));
  // Both sides have the same description, yet they differ: equality looks at the kind of error,
  // not only at its text.
  EXPECT_NE(WorkflowError::notFound("d", "x"), WorkflowError::message("no d matches \"x\""));
}

}  // namespace
}  // namespace quv::workflow
