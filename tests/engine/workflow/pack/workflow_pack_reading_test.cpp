// Finding, reading and searching the documents of a pack sealed from the folder reading/pack.
#include <gtest/gtest.h>

#include "engine/workflow/pack/sealer/workflow_pack_sealer.h"
#include "engine/workflow/pack/workflow_pack_content.h"
#include "pack_blobs.h"

namespace quv::workflow {
namespace {

// Sealed and loaded once, at the first call, and then shared by the tests as a constant. The
// lambda throws because the fatal gtest assertions need a function returning void. After a throw
// the static counts as not initialised, so the next call tries again.
const WorkflowPackContent& pack() {
  static const WorkflowPackContent content = [] {
    WorkflowPackSealer::Keys keys;
    // Fixed patterns take the place of random keys. The loop is bounded by key and also indexes
    // keyA, so keyA must not be shorter.
    for (std::size_t i = 0; i < keys.key.size(); ++i) {
      keys.key[i] = static_cast<std::uint8_t>(i * 7 + 1);
      keys.keyA[i] = static_cast<std::uint8_t>(0x5A ^ i);
    }
    const auto record = WorkflowPackSealer::sealFolder(WORKFLOW_PACK_READING_FIXTURE, keys);
    if (!record) throw std::runtime_error(record.error());
    auto loaded = WorkflowPackContent::load(*record);
    if (!loaded) throw std::runtime_error(loaded.error().describe());
    // The move is needed: *loaded is a part of a local object, which a plain return would copy.
    return std::move(*loaded);
  }();
  return content;
}

// The kinds whose documents can all be read. The catalogue also lists "ghost", whose file is not
// in the pack, and a search that reaches it fails as a whole. Tests that expect hits therefore
// pass this set.
const std::set<std::string> kPresent{"guide", "standard", "schema", "config", "template"};

// Takes any result whose error has description(). The text for success makes an unexpected success
// visible in a comparison.
std::string errorOf(const auto& result) { return result ? std::string("(no error)") : result.error().description(); }

// One field of each record, in order.
template <typename Record, typename Field>
std::vector<std::string> fieldOf(const std::vector<Record>& records, Field field) {
  // The field is a pointer to member, so one helper serves issues and entries alike. The values
  // are copied and outlive the records passed in.
  std::vector<std::string> out;
  for (const Record& record : records) out.push_back(record.*field);
  return out;
}

// Looks the document up as a user would, by id or short name. A name that matches nothing or
// several documents throws from value() and fails the test, so names used here must be unique.
WorkflowEntry entry(std::string_view name) { return pack().find(name).value(); }

TEST(WorkflowPackReading, ShortNames) {
  using Names = std::vector<std::string>;
  // An id with slashes gives its last non-empty segment and then that segment without its
  // extension. A leading or a trailing dot starts no extension, so ".hidden" and "name." give one
  // name each. A dotted id without slashes drops its leading parts one at a time: "std.long.v2"
  // gives "long.v2", then "v2". "issue-schema.1.0" gives none, so "1.0" finds nothing in the next
  // test.
  const struct {
    std::string id;
    Names names;
  } cases[] = {
      {"standards/fences.md", {"fences.md", "fences"}},
      {"a//b/", {"b"}},
      {"dir/.hidden", {".hidden"}},
      {"dir/name.", {"name."}},
      {"issue-schema.1.0", {}},
      {"std.long.v2", {"long.v2", "v2"}},
      {"plain", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(WorkflowPackContent::shortNames(c.id), c.names) << c.id;
}

TEST(WorkflowPackReading, FindsByIdPathAliasThenShortName) {
  // The stages run in the order of the test's name, and the first that matches decides. "manual"
  // fits two guides at an earlier stage than the short name of tpl/manual.md, so the error lists
  // just those two and the search does not go on. Blanks around the name are dropped, but case
  // counts.
  const struct {
    std::string name;
    std::string result;  // the id found, or the error's description
  } cases[] = {
      {"guide", "guide"},
      {" docs/guide.md \n", "guide"},
      {"handbook", "guide"},
      {"fences.md", "standards/fences.md"},
      {"fences", "standards/fences.md"},
      {"long.v2", "std.long.v2"},
      {"v2", "std.long.v2"},
      {"issue-schema.1.0", "issue-schema.1.0"},
      {"1.0", "no document matches \"1.0\""},
      {"Guide", "no document matches \"Guide\""},
      {"HANDBOOK", "no document matches \"HANDBOOK\""},
      {"manual", "2 documents match \"manual\": guide guide, guide extra"},
      {"manual.md", "tpl/manual.md"},
  };
  for (const auto& c : cases) {
    const auto found = pack().find(c.name);
    EXPECT_EQ(found ? found->id : found.error().description(), c.result) << c.name;
  }
  // With the candidates cut down to the template, no earlier stage matches and "manual" gets
  // through to its short name. The index 6 depends on the order of the fixture's catalogue.
  const std::vector<WorkflowEntry> only{pack().entries()[6]};
  EXPECT_EQ(pack().find("manual", &only)->id, "tpl/manual.md");
}

TEST(WorkflowPackReading, ReadsAMarkdownDocumentWholeWithContentsAndVersion) {
  // The arguments after the entry are: contents only, a section, a line range, and whether to read
  // the original.
  const auto document = pack().read(entry("guide"), false, std::nullopt, std::nullopt, false);
  ASSERT_TRUE(document) << errorOf(document);
  EXPECT_EQ(document->headerVersion, "1.4.0");
  EXPECT_EQ(document->totalLines, 23);
  EXPECT_EQ(document->size, static_cast<std::int64_t>(pack().applied().at("docs/guide.md").size()));
  // Each row holds number, level, title, first line and last line. Numbers come from the position,
  // so the heading "2. Setup" is section 1. A section's range takes in its subsections, as 9-18
  // does 14-18. "Late" is numbered 2.1 although it starts at 22, after section 2 has ended at 20.
  EXPECT_EQ(document->toc, (std::vector<WorkflowSection>{{"1", 2, "2. Setup", 9, 18},
                                                         {"1.1", 3, "Tools", 14, 18},
                                                         {"2", 2, "Setup guide", 19, 20},
                                                         {"2.1", 3, "Late", 22, 23}}));
  EXPECT_EQ(document->from, 1);
  EXPECT_EQ(document->to, 23);
  ASSERT_EQ(document->lines.size(), 23u);
  EXPECT_EQ(document->lines[9], (WorkflowLine{10, "Run the école setup."}));
  EXPECT_FALSE(document->section);

  // Contents only: no lines are returned, and 0 for both ends marks that, as real lines start at
  // 1.
  const auto toc = pack().read(entry("guide"), true, std::nullopt, std::nullopt, false);
  EXPECT_EQ(toc->toc.size(), 4u);
  EXPECT_TRUE(toc->lines.empty());
  EXPECT_EQ(toc->from, 0);
  EXPECT_EQ(toc->to, 0);

  const auto fences = pack().read(entry("fences"), true, std::nullopt, std::nullopt, false);
  EXPECT_EQ(fences->toc, (std::vector<WorkflowSection>{{"1", 2, "Open matter", 2, 10}, {"2", 2, "After", 11, 15}}));
  // A document without a version in its header has none, which is not an error.
  EXPECT_FALSE(fences->headerVersion);
  EXPECT_EQ(pack().read(entry("extra"), true, std::nullopt, std::nullopt, false)->headerVersion, "2.0");
}

TEST(WorkflowPackReading, ReadsASectionOrALineRange) {
  // A section is returned with its heading line, up to and including its last line.
  const auto section = pack().read(entry("guide"), false, "Tools", std::nullopt, false);
  ASSERT_TRUE(section) << errorOf(section);
  EXPECT_EQ(section->section, (WorkflowSection{"1.1", 3, "Tools", 14, 18}));
  EXPECT_EQ(section->from, 14);
  EXPECT_EQ(section->to, 18);
  EXPECT_EQ(section->lines.front(), (WorkflowLine{14, "### Tools"}));
  EXPECT_EQ(section->lines.back(), (WorkflowLine{18, "~~~"}));

  // An end beyond the document is cut to its length, here 120. A start beyond it is an error, as
  // "200" shows among the bad requests.
  const auto clipped = pack().read(entry("std.long.v2"), false, std::nullopt, "118-999", false);
  EXPECT_EQ(clipped->lines, (std::vector<WorkflowLine>{{118, "line 118"}, {119, "line 119"}, {120, "line 120"}}));
  // Line ranges work for any text file. The contents of a JSON document are simply empty when
  // nobody asked for them.
  const auto json = pack().read(entry("issue-schema.1.0"), false, std::nullopt, "2-3", false);
  EXPECT_EQ(json->lines,
            (std::vector<WorkflowLine>{{2, "  \"title\": \"zebra six\","}, {3, "  \"ZEBRA\": \"seven\""}}));
  EXPECT_TRUE(json->toc.empty());
  const auto yaml = pack().read(entry("ci"), false, std::nullopt, std::nullopt, false);
  EXPECT_EQ(yaml->totalLines, 4);
  EXPECT_EQ(yaml->lines.size(), 4u);
}

TEST(WorkflowPackReading, OriginalsAndAddedDocuments) {
  // The original is a text of its own, with its own version and line count; nothing is taken over
  // from the applied file.
  const auto original = pack().read(entry("guide"), false, std::nullopt, std::nullopt, true);
  ASSERT_TRUE(original) << errorOf(original);
  EXPECT_EQ(original->headerVersion, "1.0");
  EXPECT_EQ(original->lines.back(), (WorkflowLine{4, "the old text"}));
  // This document exists only among the applied files. Asking for its original fails and does not
  // fall back to the applied text.
  EXPECT_EQ(errorOf(pack().read(entry("extra"), false, std::nullopt, std::nullopt, true)),
            "open docs/extra.md: file does not exist");
}

TEST(WorkflowPackReading, BadRequestsGiveTheirErrorOnly) {
  // Only the read may fail here; the lookup in entry() has to succeed first.
  const auto fail = [](std::string_view name, bool toc, std::optional<std::string> section,
                       std::optional<std::string> lines) {
    return errorOf(pack().read(entry(name), toc, section, lines, false));
  };
  const std::string choose = "choose one of the table of contents, a section or a line range";
  const std::string onlyMarkdown = "only Markdown files have sections; read the whole file or use a line range";
  // Any two of the three choices together are refused, even when each would be valid alone.
  EXPECT_EQ(fail("guide", true, "Tools", std::nullopt), choose);
  EXPECT_EQ(fail("guide", false, "Tools", "1-2"), choose);
  EXPECT_EQ(fail("guide", true, std::nullopt, "1"), choose);
  // Titles match without regard to case and on a part of the title. With two matches the error
  // lists number and title, so "1 2. Setup" is section 1 with the title "2. Setup".
  EXPECT_EQ(fail("guide", false, "setup", std::nullopt), "2 sections match \"setup\": 1 2. Setup, 2 Setup guide");
  EXPECT_EQ(fail("guide", false, "Hidden", std::nullopt), "no section matches \"Hidden\"");
  EXPECT_EQ(fail("fences", false, "Hidden", std::nullopt), "no section matches \"Hidden\"");
  // A single number is a range of one line, and 200 lies past the last line, 120.
  EXPECT_EQ(fail("std.long.v2", false, std::nullopt, "200"), "line range \"200\": the document has 120 lines");
  EXPECT_EQ(fail("std.long.v2", false, std::nullopt, "3-5-7"), "line range \"3-5-7\": want a-b with 1 <= a <= b");
  EXPECT_EQ(fail("issue-schema.1.0", false, "1", std::nullopt), onlyMarkdown);
  EXPECT_EQ(fail("ci", true, std::nullopt, std::nullopt), onlyMarkdown);
  // The catalogue entry is found, and the missing file shows only when it is read.
  EXPECT_EQ(fail("ghost", false, std::nullopt, std::nullopt), "open docs/ghost.md: file does not exist");
}

TEST(WorkflowPackReading, IssuesAndCorrectionsOfAPath) {
  const auto refs = [](const std::vector<WorkflowKnownIssue>& issues) {
    return fieldOf(issues, &WorkflowKnownIssue::ref);
  };
  using Refs = std::vector<std::string>;
  // "#/whole" and "#/zero" come back for each range of this path, whereas "v0.9" drops out once
  // the range starts at 21.
  EXPECT_EQ(refs(pack().issues("docs/guide.md", 10, 20)), (Refs{"v0.9", "#/whole", "#/zero"}));
  EXPECT_EQ(refs(pack().issues("docs/guide.md", 21, 23)), (Refs{"#/whole", "#/zero"}));
  // An end of 0 or less leaves the range open. From 1 it gives all four; from 4 it loses
  // "#/early", which lies before that line. "#/early" comes last here, so the result is not sorted
  // by line.
  EXPECT_EQ(refs(pack().issues("docs/guide.md", 1, 0)), (Refs{"v0.9", "#/whole", "#/zero", "#/early"}));
  EXPECT_EQ(refs(pack().issues("docs/guide.md", 4, -1)), (Refs{"v0.9", "#/whole", "#/zero"}));
  EXPECT_EQ(refs(pack().issues("docs/other.md", 1, 0)), Refs{});
  ASSERT_EQ(pack().corrections("docs/extra.md").size(), 1u);
  EXPECT_EQ(pack().corrections("docs/extra.md")[0].id, "C2");
  EXPECT_TRUE(pack().corrections("docs/long.md").empty());
}

TEST(WorkflowPackReading, SearchFoldsCaseAndKeepsTheLine) {
  const auto ecole = pack().search("  ÉCOLE ", kPresent, 0);
  ASSERT_TRUE(ecole) << errorOf(ecole);
  EXPECT_EQ(ecole->total, 1);
  EXPECT_EQ(ecole->hits, (std::vector<WorkflowHit>{
                             {"guide", "guide", "docs/guide.md", 10, "1", "2. Setup", "Run the école setup."}}));

  const auto all = pack().search("ZEBRA", kPresent, 0);
  ASSERT_TRUE(all) << errorOf(all);
  // A limit of 0 returns all hits.
  EXPECT_EQ(all->total, 10);
  ASSERT_EQ(all->hits.size(), 10u);
  EXPECT_EQ(all->hits[0], (WorkflowHit{"guide", "guide", "docs/guide.md", 20, "2", "Setup guide", "zebra one"}));
  EXPECT_EQ(all->hits[1], (WorkflowHit{"guide", "guide", "docs/guide.md", 23, "2.1", "Late", "zebra two"}));
  EXPECT_EQ(all->hits[2].section, "2");  // inside the unclosed fence of "After"
  // A line outside any section has an empty section number and title.
  EXPECT_EQ(all->hits[3], (WorkflowHit{"guide", "extra", "docs/extra.md", 4, {}, {}, "zebra four"}));
  EXPECT_EQ(all->hits[4].text, "Zebra five");
  // The text keeps its leading blanks, and a JSON file has no section to name.
  EXPECT_EQ(all->hits[6], (WorkflowHit{"schema", "issue-schema.1.0", "schemas/issue.json", 3, {}, {},
                                       "  \"ZEBRA\": \"seven\""}));
  EXPECT_EQ(all->hits[9].path, "config/ci.yml");

  // The limit shortens the hits but not the total, so a caller can tell that more exist. The order
  // stays the same.
  const auto three = pack().search("zebra", kPresent, 3);
  EXPECT_EQ(three->total, 10);
  EXPECT_EQ(three->hits, std::vector<WorkflowHit>(all->hits.begin(), all->hits.begin() + 3));
  EXPECT_EQ(pack().search("zebra", kPresent, -1)->hits.size(), 10u);
  // The kinds filter comes before the counting, so it does lower the total.
  EXPECT_EQ(pack().search("zebra", std::set<std::string>{"config"}, 0)->total, 3);
}

TEST(WorkflowPackReading, SearchEdges) {
  // Matching goes line by line, so a query with a line feed inside finds nothing and is no error.
  EXPECT_EQ(*pack().search("one\nzebra", kPresent, 0), WorkflowSearchResult{});
  // An empty set allows no kind at all, while nullopt below allows every kind.
  EXPECT_EQ(*pack().search("zebra", std::set<std::string>{}, 0), WorkflowSearchResult{});
  EXPECT_EQ(errorOf(pack().search(" \t\n", kPresent, 0)), "empty search query");
  EXPECT_EQ(errorOf(pack().search("zebra", std::nullopt, 0)), "open docs/ghost.md: file does not exist");
  // The missing file is reported even when no document contains the query, so an unfiltered search
  // cannot pass off an incomplete reading as "no hits".
  EXPECT_EQ(errorOf(pack().search("nowhere at all", std::nullopt, 0)), "open docs/ghost.md: file does not exist");
}

// A line matching twice counts once; line ends, a repaired byte and a match at the start of a line.
TEST(WorkflowPackReading, SearchCountsLinesOfRawBytes) {
  const std::string doc = "## Key\r\nkey KEY\r\n\nx\xFFkey\r\nkey\nno\n";
  const auto loaded = WorkflowPackContent::load(test::recordOf(test::sealEntries(
      {{"a/d.md", doc},
       {"o/d.md", doc},
       {"o/distribution-manifest.json", "{}"},
       {"i/catalog.json", R"([{"kind": "k", "id": "d", "path": "d.md", "size": 1}])"},
       {"i/known-issues.json", "[]"},
       {"c/corrections.json", R"({"corrections": []})"}})));
  ASSERT_TRUE(loaded) << loaded.error().describe();
  const auto found = loaded->search("key", std::nullopt, 0);
  ASSERT_TRUE(found) << errorOf(found);
  EXPECT_EQ(found->total, 4);
  EXPECT_EQ(found->hits, (std::vector<WorkflowHit>{{"k", "d", "d.md", 1, "1", "Key", "## Key"},
                                                   {"k", "d", "d.md", 2, "1", "Key", "key KEY"},
                                                   {"k", "d", "d.md", 4, "1", "Key", "x\xEF\xBF\xBDkey"},
                                                   {"k", "d", "d.md", 5, "1", "Key", "key"}}));
  // Reading repairs the text in the same way as searching, so a hit's text equals the line read at
  // its number.
  const auto read = loaded->read(loaded->entries()[0], false, std::nullopt, "4-5", false);
  EXPECT_EQ(read->lines, (std::vector<WorkflowLine>{{4, "x\xEF\xBF\xBDkey"}, {5, "key"}}));
  // The raw bytes do hold this sequence across a line end, but a match cannot cross one.
  EXPECT_EQ(loaded->search("key\r\nkey", std::nullopt, 0)->total, 0);
  // Within a line a match may span words: "key KEY" folds to "key key", which contains "y k".
  EXPECT_EQ(loaded->search("y k", std::nullopt, 0)->total, 1);
}

TEST(WorkflowPackReading, Suggest) {
  const auto ids = [](const std::vector<WorkflowEntry>& entries) { return fieldOf(entries, &WorkflowEntry::id); };
  using Ids = std::vector<std::string>;
  // Suggestions trim and fold the text, and unlike find they return every match up to the limit
  // instead of refusing several.
  EXPECT_EQ(ids(pack().suggest(" MANUAL ", 10)), (Ids{"guide", "extra", "tpl/manual.md"}));
  EXPECT_EQ(ids(pack().suggest("docs/", 2)), (Ids{"guide", "standards/fences.md"}));
  // "ghost" is suggested although its file is missing, since only the catalogue entry is needed.
  EXPECT_EQ(ids(pack().suggest("docs/", 10)),
            (Ids{"guide", "standards/fences.md", "extra", "std.long.v2", "ghost"}));
  // Blank text suggests nothing, not the whole catalogue.
  EXPECT_EQ(ids(pack().suggest("  ", 10)), Ids{});
  EXPECT_EQ(ids(WorkflowPackContent::suggest({}, "x", 10)), Ids{});
}

}  // namespace
}  // namespace quv::workflow
