// The Markdown reading of pack documents: lines, fences, front matter, headings, numbered sections, finding a
// section, header fields and line ranges.
#include "engine/workflow/pack/workflow_text.h"

#include <gtest/gtest.h>

namespace quv::workflow {
namespace {

using Lines = std::vector<std::string>;
using Sections = std::vector<WorkflowSection>;

TEST(WorkflowText, SplitsLinesOnBytesAndRepairsEachLine) {
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\n", {"a", ""}},
      {"a\r\r\nb", {"a\r", "b"}},
      {"x\xC3\ny\xFF", {"x\xEF\xBF\xBD", "y\xEF\xBF\xBD"}},
      {"no end", {"no end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(WorkflowText::splitLines(c.bytes), c.lines) << c.bytes;
}

TEST(WorkflowText, IsMarkdownByTheLowerCasedExtension) {
  EXPECT_TRUE(WorkflowText::isMarkdown("docs/A.MD"));
  EXPECT_TRUE(WorkflowText::isMarkdown("x.md"));
  EXPECT_FALSE(WorkflowText::isMarkdown("x.mdx"));
  EXPECT_FALSE(WorkflowText::isMarkdown("x.json"));
}

TEST(WorkflowText, HeadingsAndFenceMarkers) {
  const struct {
    std::string line;
    int level;
    std::string text;
  } headings[] = {
      {"## A", 2, "A"},           {"   ### B", 3, "B"},         {"    ## C", 0, ""},
      {"\t## C", 0, ""},          {"##Title", 0, ""},           {"### Title ###", 3, "Title"},
      {"# Title#", 1, "Title#"},  {"## ##", 2, ""},             {"#", 1, ""},
      {"####### seven", 0, ""},   {"##\tTabbed  ", 2, "Tabbed"}, {"## a # b", 2, "a # b"},
  };
  for (const auto& c : headings) {
    EXPECT_EQ(WorkflowText::heading(c.line), (WorkflowText::Heading{c.level, c.text})) << c.line;
  }
  const struct {
    std::string line;
    std::string marker;
  } fences[] = {{"```", "```"},     {"   ````js `x`", "````"}, {"    ```", ""}, {"``", ""},
                {"~~~~ info", "~~~~"}, {"`~~", ""},            {"x```", ""}};
  for (const auto& c : fences) EXPECT_EQ(WorkflowText::fenceOpen(c.line), c.marker) << c.line;
  EXPECT_EQ(WorkflowText::trimLeftSpaces("  \tx"), "\tx");
}

TEST(WorkflowText, SectionsNumberLevelTwoAndThreeWithTheirLineRanges) {
  const struct {
    std::string bytes;
    Sections sections;
  } cases[] = {
      {"## A\n### B\n### C\n## D\n",
       {{"1", 2, "A", 1, 3}, {"1.1", 3, "B", 2, 2}, {"1.2", 3, "C", 3, 3}, {"2", 2, "D", 4, 4}}},
      {"# T\n## A\n### B\n# U\n### C", {{"1", 2, "A", 2, 3}, {"1.1", 3, "B", 3, 3}, {"1.2", 3, "C", 5, 5}}},
      {"---\ntitle: x\n---\n## A\n", {{"1", 2, "A", 4, 4}}},
      {"---\n## A\n", {{"1", 2, "A", 2, 2}}},
      {"---\n", {}},
      {"### B\n## A\n#### deep\n", {{"1", 2, "A", 2, 3}}},
      {"```\n## In\n```\n## Out\n", {{"1", 2, "Out", 4, 4}}},
      {"````\n```\n## In\n````\n## Out\n", {{"1", 2, "Out", 5, 5}}},
      {"~~~\n```\n## In\n~~~\n## Out\n", {{"1", 2, "Out", 5, 5}}},
      {"```\n``` text\n## In\n```\n## Out\n", {{"1", 2, "Out", 5, 5}}},
      {"```\n``` text\n## In\n## Still in\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(WorkflowText::sections(c.bytes), c.sections) << c.bytes;
  EXPECT_EQ(WorkflowText::countSections(cases[0].sections), (WorkflowText::SectionCount{2, 2}));
  EXPECT_EQ(WorkflowText::countSections(cases[1].sections), (WorkflowText::SectionCount{1, 2}));
}

TEST(WorkflowText, SectionAtIsTheDeepestHoldingTheLine) {
  const Sections nested = WorkflowText::sections("## A\n### B\n### C\n## D\n");
  EXPECT_EQ(WorkflowText::sectionAt(nested, 1)->number, "1");
  EXPECT_EQ(WorkflowText::sectionAt(nested, 2)->number, "1.1");
  EXPECT_EQ(WorkflowText::sectionAt(nested, 3)->number, "1.2");
  EXPECT_EQ(WorkflowText::sectionAt(nested, 4)->number, "2");
  EXPECT_FALSE(WorkflowText::sectionAt(nested, 5));
  const Sections titled = WorkflowText::sections("# T\n## A\n### B\n# U\n### C");
  EXPECT_FALSE(WorkflowText::sectionAt(titled, 1));
  EXPECT_EQ(WorkflowText::sectionAt(titled, 3)->number, "1.1");
  EXPECT_FALSE(WorkflowText::sectionAt(titled, 4));
  EXPECT_EQ(WorkflowText::sectionAt(titled, 5)->title, "C");
}

TEST(WorkflowText, FindsASectionByNumberOrTitle) {
  const Sections nested = WorkflowText::sections("## A\n### B\n### C\n## D\n");
  EXPECT_EQ(WorkflowText::findSection(nested, " 1.1 ")->title, "B");
  EXPECT_EQ(WorkflowText::findSection(nested, "03").error().description(), "no section matches \"03\"");
  EXPECT_EQ(WorkflowText::findSection(nested, "1.1.1").error().description(), "no section matches \"1.1.1\"");

  const Sections setup = WorkflowText::sections("## 2. Setup\n## Setup guide\n## Same\n## Same\n## 1.2.3. Deep\n");
  EXPECT_EQ(WorkflowText::findSection(setup, "Setup")->number, "1");
  EXPECT_EQ(WorkflowText::findSection(setup, "##  Setup")->number, "1");
  EXPECT_EQ(WorkflowText::findSection(setup, "SETUP G")->number, "2");
  EXPECT_EQ(WorkflowText::findSection(setup, "Deep")->number, "5");
  EXPECT_EQ(WorkflowText::findSection(setup, "setup").error().description(),
            "2 sections match \"setup\": 1 2. Setup, 2 Setup guide");
  EXPECT_EQ(WorkflowText::findSection(setup, "Same").error().description(),
            "2 sections match \"Same\": 3 Same, 4 Same");
  EXPECT_EQ(WorkflowText::findSection(setup, "nothing").error().description(), "no section matches \"nothing\"");
  EXPECT_EQ(std::get<WorkflowError::Ambiguous>(WorkflowText::findSection(setup, "##").error().error).candidates.size(),
            5u);

  const Sections one = WorkflowText::sections("## Only\n");
  EXPECT_EQ(WorkflowText::findSection(one, " ")->title, "Only");
  EXPECT_EQ(WorkflowText::findSection(one, "#")->title, "Only");
}

TEST(WorkflowText, HeaderFieldsUnderTheTitle) {
  const std::string doc =
      "---\nIn: matter\n---\n# Guide\n**Version:** `1.4.0` (draft)\nStatus: draft\n**Owner**: x\n"
      "Version: 2\nversion: low\nLast updated: 2024-05-01\nNote: see below\nTick: `\nOpen: `never closed\n"
      "```\nFenced: yes\n```\n## Body\nAfter: no\n";
  const std::map<std::string, std::string> expected{
      {"Version", "1.4.0"},   {"Status", "draft"}, {"version", "low"},      {"Last updated", "2024-05-01"},
      {"Note", "see below"},  {"Tick", "`"},       {"Open", "`never closed"}, {"Fenced", "yes"}};
  EXPECT_EQ(WorkflowText::headerFields(doc), expected);
  EXPECT_EQ(WorkflowText::headerFields("# A\nOne: 1\n# B\nTwo: 2\n"),
            (std::map<std::string, std::string>{{"One", "1"}}));
  EXPECT_TRUE(WorkflowText::headerFields("").empty());
}

TEST(WorkflowText, LineRanges) {
  const std::string format = ": want a-b with 1 <= a <= b";
  const struct {
    std::string text;
    std::int64_t total;
    std::int64_t from;
    std::int64_t to;
    std::string error;  // empty for a range
  } cases[] = {
      {"5", 120, 5, 5, ""},
      {"5-", 120, 5, 120, ""},
      {"3-999", 120, 3, 120, ""},
      {" 3 - 5 ", 120, 3, 5, ""},
      {"+3", 120, 3, 3, ""},
      {"120", 120, 120, 120, ""},
      {"0-3", 120, 0, 0, "line range \"0-3\"" + format},
      {"-5", 120, 0, 0, "line range \"-5\"" + format},
      {"5-3", 120, 0, 0, "line range \"5-3\"" + format},
      {"3-5-7", 120, 0, 0, "line range \"3-5-7\"" + format},
      {"x", 120, 0, 0, "line range \"x\"" + format},
      {"", 120, 0, 0, "line range \"\"" + format},
      {"3-+", 120, 0, 0, "line range \"3-+\"" + format},
      {"99999999999999999999", 120, 0, 0, "line range \"99999999999999999999\"" + format},
      {"200", 120, 0, 0, "line range \"200\": the document has 120 lines"},
      {"1", 0, 0, 0, "line range \"1\": the document has 0 lines"},
      {"1-", 0, 0, 0, "line range \"1-\": the document has 0 lines"},
      {"1-5", 0, 0, 0, "line range \"1-5\": the document has 0 lines"},
      {"0", 0, 0, 0, "line range \"0\"" + format},
  };
  for (const auto& c : cases) {
    const auto range = WorkflowText::parseLineRange(c.text, c.total);
    if (c.error.empty()) {
      ASSERT_TRUE(range) << c.text << ": " << range.error().description();
      EXPECT_EQ(*range, (WorkflowText::LineRange{c.from, c.to})) << c.text;
    } else {
      ASSERT_FALSE(range) << c.text;
      EXPECT_EQ(range.error().description(), c.error);
    }
  }
}

}  // namespace
}  // namespace quv::workflow
