// The line rules of the Markdown block parser: each recognises one kind of line or block start (code fences,
// ATX headings, thematic rules, quote lines, table rows and delimiter rows, list markers). Pure and total:
// any line gives an answer. A "character" is a grapheme cluster: a marker followed by a combining mark is
// not that marker. White space is the tab and the Unicode space separators.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/transcript/markdown_block.h"

namespace quv::markdown_blocks {

using Lines = std::span<const std::string_view>;

// A block taken from the lines and the index of the first line after it.
template <typename T>
struct Taken {
  T value;
  std::size_t next = 0;
};

struct Fence {
  std::string marker;      // the opening run as written: three or more backticks or tildes
  std::size_t indent = 0;  // spaces and tabs before it
  std::string language;    // the first word of the info string, or empty
  friend bool operator==(const Fence&, const Fence&) = default;
};

struct ListMarker {
  std::size_t indent = 0;     // spaces and tabs before the marker
  std::optional<int> number;  // the value of an ordered marker; absent for a bullet
  std::string marker;         // "-", "*" or "+", or the delimiter "." or ")" of an ordered marker
  std::string text;           // the rest of the line, trimmed
  friend bool operator==(const ListMarker&, const ListMarker&) = default;
};

std::optional<Fence> fenceOpen(std::string_view line);
bool fenceCloses(std::string_view line, const Fence& fence);
// The line with up to `count` leading spaces and tabs removed.
std::string_view dropIndent(std::string_view line, std::size_t count);
// The code block opened by the fence on line `from`; unclosed when the lines run out first.
Taken<MarkdownCode> code(Lines lines, std::size_t from, const Fence& fence);

// The cells of a table row (pipes split, "\|" a literal pipe, outer pipes dropped), or absent.
std::optional<std::vector<std::string>> cells(std::string_view line);
// The column alignments of a delimiter row such as "|:--|:-:|--:|", or absent.
std::optional<std::vector<MarkdownTable::Align>> delimiter(std::string_view line);
// The table whose header is line `at`, or absent.
std::optional<Taken<MarkdownTable>> table(Lines lines, std::size_t at);

std::optional<MarkdownBlock::Heading> heading(std::string_view line);
bool isRule(std::string_view line);
// The text after ">" and one optional space, or absent.
std::optional<std::string_view> quoteLine(std::string_view line);
std::optional<ListMarker> listMarker(std::string_view line);

// The factor the chat view multiplies its text size by for a heading level.
double headingScale(int level);

}  // namespace quv::markdown_blocks
