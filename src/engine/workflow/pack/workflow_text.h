// WorkflowText: the Markdown reading of pack documents: numbered lines, fenced blocks, front matter, ATX
// headings and the numbered level-2 and level-3 sections they make, the header fields under a document's title
// and typed line ranges. Line numbers are 1-based and always those of `splitLines`, so that a section's range,
// a search hit and a line range agree. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workflow/pack/workflow_error.h"
#include "engine/workflow/pack/workflow_records.h"

namespace quv::workflow::WorkflowText {

struct Heading {
  int level = 0;  // 1 to 6; 0 for no heading
  std::string text;
  friend bool operator==(const Heading&, const Heading&) = default;
};

// One level and one text per line, and the index of the first line after the front matter (0 without one).
struct HeadingTable {
  std::vector<int> levels;
  std::vector<std::string> texts;
  std::size_t body = 0;
};

struct SectionCount {
  int h2 = 0;
  int h3 = 0;
  friend bool operator==(const SectionCount&, const SectionCount&) = default;
};

struct LineRange {
  std::int64_t from = 0;
  std::int64_t to = 0;
  friend bool operator==(const LineRange&, const LineRange&) = default;
};

// Whether the path, lower-cased, ends with ".md".
bool isMarkdown(std::string_view path);
// Cut at line feeds (one final line feed dropped, one CR dropped from each piece), each line repaired to UTF-8.
std::vector<std::string> splitLines(std::string_view bytes);

std::string_view trimLeftSpaces(std::string_view line);
// The fence marker a line opens or closes with ("```", "~~~~"), or the empty text.
std::string_view fenceOpen(std::string_view line);
Heading heading(std::string_view line);
HeadingTable headingLines(const std::vector<std::string>& lines);

std::vector<WorkflowSection> sections(std::string_view bytes);
std::vector<WorkflowSection> sections(const std::vector<std::string>& lines);
SectionCount countSections(const std::vector<WorkflowSection>& sections);
// The deepest section whose lines hold `line`; the first of several at that depth.
std::optional<WorkflowSection> sectionAt(const std::vector<WorkflowSection>& sections, std::int64_t line);
// By number ("3", "3.2") or by title, exact first and then by case-folded prefix.
std::expected<WorkflowSection, WorkflowError> findSection(const std::vector<WorkflowSection>& sections,
                                                          std::string_view query);

// The "Key: value" and "**Key:** value" lines under the title, before the first deeper heading; first one wins.
std::map<std::string, std::string> headerFields(std::string_view bytes);
// "5", "5-", "3-9" against a document of `total` lines; a range running past the end is clipped.
std::expected<LineRange, WorkflowError> parseLineRange(std::string_view text, std::int64_t total);

}  // namespace quv::workflow::WorkflowText
