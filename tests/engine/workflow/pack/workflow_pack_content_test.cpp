// Loading a pack's content from its record: the loader's own refusals in their order, the namespaces, `data`,
// and a program without a built-in pack.
#include "engine/workflow/pack/workflow_pack_content.h"

#include <gtest/gtest.h>

#include "engine/workflow/pack/workflow_pack_data.h"
#include "pack_blobs.h"

namespace quv::workflow {
namespace {

// The path is that of the a/ and o/ documents in complete(), so the index and the files agree. The
// null title must load as an absent one, not as an error or an empty text.
const std::string kCatalog =
    R"([{"kind": "guide", "id": "g", "path": "docs/g.md", "size": 3, "title": null}])";
const std::string kKnown = R"([{"kind": "missing_ref", "path": "docs/g.md", "line": 2, "ref": "r"}])";
const std::string kCorrections =
    R"({"corrections": [{"id": "C1", "decision": "d", "reason": "r", "target": "docs/g.md", "op": "replace"}]})";

// The prefix before the first slash decides where an entry ends up: a/ in the applied files, o/ in
// the originals, i/ and c/ in the parsed index. The last three entries are read by nothing and
// must not stop the load. The manifest stands under both a/ and o/ with different bytes, so a
// mix-up of the two shows.
PackArchive::Entries complete() {
  return {{"a/docs/g.md", "new"},
          {"o/docs/g.md", "old"},
          {"o/distribution-manifest.json", "{}"},
          {"a/distribution-manifest.json", "applied manifest"},
          {"i/catalog.json", kCatalog},
          {"i/known-issues.json", kKnown},
          {"c/corrections.json", kCorrections},
          {"c/other.json", "not read"},
          {"x/elsewhere", "ignored"},
          {"zz", "ignored"}};
}

// Goes the whole way round: the entries are encoded, encrypted and put into a base64 record, and
// the loader undoes it all. A failure to seal throws from value() in sealEntries, so an error
// returned here comes from the load.
std::expected<WorkflowPackContent, WorkflowPackLoadFailure> loadEntries(const PackArchive::Entries& entries) {
  return WorkflowPackContent::load(test::recordOf(test::sealEntries(entries)));
}

TEST(WorkflowPackContent, LoadsTheNamespacesAndTheIndex) {
  const auto loaded = loadEntries(complete());
  ASSERT_TRUE(loaded) << loaded.error().describe();
  const WorkflowPackContent& content = *loaded;
  // Names lose their prefix, and the applied manifest stays an ordinary file of the map.
  EXPECT_EQ(content.applied(), (WorkflowPackContent::Files{{"distribution-manifest.json", "applied manifest"},
                                                          {"docs/g.md", "new"}}));
  // The original manifest is held apart: manifest() returns it and originals() leaves it out.
  EXPECT_EQ(content.originals(), (WorkflowPackContent::Files{{"docs/g.md", "old"}}));
  EXPECT_EQ(content.manifest(), "{}");
  ASSERT_EQ(content.entries().size(), 1u);
  EXPECT_EQ(content.entries()[0].path, "docs/g.md");
  EXPECT_FALSE(content.entries()[0].title);
  EXPECT_EQ(content.knownIssues()[0].line, 2);
  EXPECT_EQ(content.corrections()[0].id, "C1");
  // An empty blob will do here, since recordOf sets the version, the pin and the digests without
  // looking at the blob.
  const WorkflowPackEmbedded record = test::recordOf("");
  EXPECT_EQ(content.version(), record.version);
  EXPECT_EQ(content.pin(), record.pin);
  EXPECT_EQ(content.packDigest(), record.packDigest);
  EXPECT_EQ(content.correctionsDigest(), record.correctionsDigest);

  // The flag selects the side: false reads the applied files, true the originals.
  EXPECT_EQ(*content.data("docs/g.md", false), "new");
  EXPECT_EQ(*content.data("docs/g.md", true), "old");
  // With the flag set, the manifest is served by name although originals() does not list it.
  EXPECT_EQ(*content.data("distribution-manifest.json", true), "{}");
  EXPECT_EQ(*content.data("distribution-manifest.json", false), "applied manifest");
  // These two names exist only under c/ and x/. Such entries give a null pointer, so a caller has
  // to test the result before using it.
  EXPECT_EQ(content.data("other.json", false), nullptr);
  EXPECT_EQ(content.data("elsewhere", true), nullptr);
}

// The checks run in a fixed order: manifest, index files, applied files, and then the parsing of
// the index. The two cases that lack things from two groups pin it, as only the earlier refusal
// may be reported.
TEST(WorkflowPackContent, RefusesAnIncompletePayloadInTheLoadersOrder) {
  const std::string manifest = "pack: payload lacks the manifest";
  const std::string index = "pack: payload lacks the catalog, known issues or the correction file";
  const std::string corrected = "pack: payload lacks the corrected files";
  const std::string unreadable = "pack: index is unreadable";
  // The names in drop are erased first and those in set written afterwards, both on a new copy of
  // complete().
  struct Case {
    const char* what;
    std::vector<std::string> drop;
    std::vector<std::pair<std::string, std::string>> set;
    std::string message;
  };
  // The first case keeps a/distribution-manifest.json, which must not stand in for the original
  // one. "No applied files" has to drop both a/ entries, because either one alone would leave the
  // map non-empty. Broken JSON, a wrong outer type, a wrong field type and a missing key all share
  // one text.
  const Case cases[] = {
      {"manifest only applied", {"o/distribution-manifest.json"}, {}, manifest},
      {"no manifest, no index", {"o/distribution-manifest.json", "i/catalog.json"}, {}, manifest},
      {"no catalog", {"i/catalog.json"}, {}, index},
      {"no known issues", {"i/known-issues.json"}, {}, index},
      {"no corrections", {"c/corrections.json"}, {}, index},
      {"no applied files", {"a/docs/g.md", "a/distribution-manifest.json"}, {}, corrected},
      {"no applied files, no index", {"a/docs/g.md", "a/distribution-manifest.json", "i/known-issues.json"}, {},
       index},
      {"catalog an object", {}, {{"i/catalog.json", "{}"}}, unreadable},
      {"catalog no JSON", {}, {{"i/catalog.json", "[{"}}, unreadable},
      {"size a string", {}, {{"i/catalog.json", R"([{"kind":"k","id":"i","path":"p","size":"3"}])"}}, unreadable},
      {"known issues an object", {}, {{"i/known-issues.json", "{}"}}, unreadable},
      {"corrections an array", {}, {{"c/corrections.json", "[]"}}, unreadable},
      {"corrections without the key", {}, {{"c/corrections.json", R"({"items": []})"}}, unreadable},
      {"correction lacks op", {}, {{"c/corrections.json", R"({"corrections": [{"id": "a"}]})"}}, unreadable},
  };
  for (const Case& c : cases) {
    PackArchive::Entries entries = complete();
    for (const auto& name : c.drop) entries.erase(name);
    for (const auto& [name, bytes] : c.set) entries[name] = bytes;
    const auto loaded = loadEntries(entries);
    ASSERT_FALSE(loaded) << c.what;
    EXPECT_EQ(loaded.error().describe(), c.message) << c.what;
    // Equal text is not enough: the failure must also hold a WorkflowError and not an archive
    // failure.
    EXPECT_EQ(loaded.error(), (WorkflowPackLoadFailure{WorkflowError::message(c.message)})) << c.what;
  }
  // A list without corrections is valid; it is the key that must be there.
  PackArchive::Entries empty = complete();
  empty["c/corrections.json"] = R"({"corrections": []})";
  EXPECT_TRUE(loadEntries(empty));
}

TEST(WorkflowPackContent, ArchiveFailuresPassThrough) {
  WorkflowPackEmbedded record = test::recordOf(test::sealEntries(complete()));
  // The version is part of the associated data the blob was sealed with. With "0" in place of
  // "3.1.0" the tag no longer matches, and the archive's own failure must come out unchanged.
  record.version = "0";
  const auto loaded = WorkflowPackContent::load(record);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), (WorkflowPackLoadFailure{PackArchive::Failure{"pack: decrypt: authentication failed"}}));
  // The version is still wrong here, yet the base64 text is what gets reported: decoding comes
  // before decryption.
  record.blobBase64 = "@";
  EXPECT_EQ(WorkflowPackContent::load(record).error().describe(), "pack: blob is not base64");
}

// This program links no pack.
TEST(WorkflowPackContent, ABuildWithoutAPackHasNoneAndNoError) {
  EXPECT_FALSE(WorkflowPackData::embedded());
  const auto embedded = WorkflowPackContent::embedded();
  // Two levels are tested: the load succeeded, and the optional inside it is empty. Having no pack
  // is therefore not an error.
  ASSERT_TRUE(embedded);
  EXPECT_FALSE(*embedded);
  // A null shared() alone does not mean a failed load; sharedError() tells the two apart.
  EXPECT_EQ(WorkflowPackContent::shared(), nullptr);
  EXPECT_FALSE(WorkflowPackContent::sharedError());
}

}  // namespace
}  // namespace quv::workflow
