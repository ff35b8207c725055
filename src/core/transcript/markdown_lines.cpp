/*
 * Tests single lines and collects the blocks that hold no other blocks, reading through views and
 * copying what the result keeps. A recogniser answers absent or false when the line does not fit,
 * so a caller can try one after another. The Fence from fenceOpen carries what code needs to strip
 * indentation and to find the closing line through fenceCloses. For a table, delimiter checks the
 * second line before cells splits the header and the rows. No state is kept between calls.
 */
#include "core/transcript/markdown_lines.h"

#include <algorithm>

#include "core/transcript/markdown_scan.h"

namespace quv::markdown_blocks {

using scan::isChar;
using scan::isSpaceOrTab;
using scan::trimmed;

std::optional<Fence> fenceOpen(std::string_view line) {
  const std::size_t indent = scan::indentation(line);
  // An empty or all-white line has no character at the indentation, so this must come before the
  // read below.
  if (indent == line.size()) return std::nullopt;
  const char fenceChar = line[indent];
  if (fenceChar != '`' && fenceChar != '~') return std::nullopt;
  std::size_t end = indent;
  while (isChar(line, end, fenceChar)) ++end;
  if (end - indent < 3) return std::nullopt;
  const std::string_view info = line.substr(end);
  if (fenceChar == '`') {
    // A backtick later in the line means inline code: "```a``` b" opens no block. Tilde fences
    // have no such limit.
    for (std::size_t i = info.find('`'); i != std::string_view::npos; i = info.find('`', i + 1)) {
      if (isChar(info, i, '`')) return std::nullopt;
    }
  }
  std::string_view words = trimmed(info);
  // The language ends at the first space, so "cpp title" gives "cpp".
  std::size_t wordEnd = 0;
  while (wordEnd < words.size() && !isChar(words, wordEnd, ' ')) ++wordEnd;
  return Fence{std::string(line.substr(indent, end - indent)), indent, std::string(words.substr(0, wordEnd))};
}

bool fenceCloses(std::string_view line, const Fence& fence) {
  if (fence.marker.empty()) return false;
  const std::string_view t = trimmed(line);
  // The closing run may be longer than the opening one but not shorter, and nothing may follow it.
  // A block opened with four backticks can therefore hold a line of three.
  return t.size() >= fence.marker.size() && scan::allOf(t, fence.marker[0]);
}

// A line with less indentation loses just what it has, and a tab counts as one. With a count of 2,
// three spaces before "x" leave one.
std::string_view dropIndent(std::string_view line, std::size_t count) {
  std::size_t i = 0;
  while (i < count && isSpaceOrTab(line, i)) ++i;
  return line.substr(i);
}

Taken<MarkdownCode> code(Lines lines, std::size_t from, const Fence& fence) {
  std::vector<std::string_view> taken;
  // Starts out as unclosed and reaching the end of the lines; a closing fence overwrites both.
  Taken<MarkdownCode> result{MarkdownCode{fence.language, {}, false}, lines.size()};
  for (std::size_t i = from + 1; i < lines.size(); ++i) {
    if (fenceCloses(lines[i], fence)) {
      result.value.closed = true;
      result.next = i + 1;
      break;
    }
    taken.push_back(dropIndent(lines[i], fence.indent));
  }
  // While a streaming answer is inside the block, the line being written is not code yet.
  if (!result.value.closed && !taken.empty() && taken.back().empty()) taken.pop_back();
  std::size_t size = taken.size();
  for (const auto line : taken) size += line.size();
  std::string& out = result.value.code;
  out.reserve(size);
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (i > 0) out += '\n';
    out += taken[i];
  }
  return result;
}

// Splits first and tidies up afterwards: "| a | b\|c |" gives the pieces "", " a ", " b|c ", "",
// and dropping the outer blanks leaves "a" and "b|c".
std::optional<std::vector<std::string>> cells(std::string_view line) {
  const std::string_view t = trimmed(line);
  if (t.find('|') == std::string_view::npos) return std::nullopt;
  std::vector<std::string> found;
  std::string cell;
  bool sawPipe = false;
  std::size_t i = 0;
  while (i < t.size()) {
    const std::size_t special = std::min(t.find_first_of("|\\", i), t.size());
    cell.append(t.substr(i, special - i));
    i = special;
    if (i == t.size()) break;
    if (isChar(t, i, '\\') && i + 1 < t.size()) {
      // An escaped pipe is a plain "|"; any other escaped character keeps its backslash and is not itself
      // an escape or a separator.
      if (isChar(t, i + 1, '|')) {
        cell += '|';
      } else {
        // Takes two bytes; if the escaped character is longer, its remaining bytes are copied with
        // the next run.
        cell += t.substr(i, 2);
      }
      i += 2;
    } else if (isChar(t, i, '|')) {
      found.push_back(std::move(cell));
      cell.clear();
      sawPipe = true;
      ++i;
    } else {
      // Reached by a backslash at the very end, or by a pipe or backslash joined to a combining
      // mark; these are plain text.
      cell += t[i++];
    }
  }
  // The search at the top also finds escaped pipes, so "a\|b" gets this far without having a
  // separator.
  if (!sawPipe) return std::nullopt;
  found.push_back(std::move(cell));
  // At most one blank cell goes from each end, so "|| a |" keeps an empty first cell. A lone "|"
  // has nothing left and is no row.
  if (scan::isBlank(found.front())) found.erase(found.begin());
  if ((found.size() >= 2 || isChar(t, t.size() - 1, '|')) && !found.empty() && scan::isBlank(found.back())) {
    found.pop_back();
  }
  if (found.empty()) return std::nullopt;
  for (auto& c : found) {
    const std::string_view kept = trimmed(c);
    if (kept.size() != c.size()) c = std::string(kept);
  }
  return found;
}

std::optional<std::vector<MarkdownTable::Align>> delimiter(std::string_view line) {
  const std::string_view t = trimmed(line);
  // Every delimiter row starts with a pipe, a colon or a dash; most lines fail here without splitting.
  if (t.empty() || (t[0] != '|' && t[0] != ':' && t[0] != '-')) return std::nullopt;
  // A row needs a pipe, so a bare "---" is no delimiter row and can still underline a heading.
  const auto row = cells(line);
  if (!row) return std::nullopt;
  std::vector<MarkdownTable::Align> aligns;
  aligns.reserve(row->size());
  for (const std::string& cell : *row) {
    std::string_view body = cell;
    const bool startsWithColon = isChar(cell, 0, ':');
    const bool endsWithColon = !cell.empty() && isChar(cell, cell.size() - 1, ':');
    if (startsWithColon) body.remove_prefix(1);
    // For the cell ":" the one colon is already gone, and a second removal would run past the
    // empty view. The dash test then rejects it, as it does "::".
    if (endsWithColon && cell.size() > 1) body.remove_suffix(1);
    if (!scan::allOf(body, '-')) return std::nullopt;
    aligns.push_back(startsWithColon && endsWithColon ? MarkdownTable::Align::center
                     : endsWithColon                  ? MarkdownTable::Align::trailing
                                                      : MarkdownTable::Align::leading);
  }
  return aligns;
}

std::optional<Taken<MarkdownTable>> table(Lines lines, std::size_t at) {
  if (at + 1 >= lines.size()) return std::nullopt;
  auto aligns = delimiter(lines[at + 1]);
  if (!aligns) return std::nullopt;
  auto header = cells(lines[at]);
  // The column counts must agree, or the two lines are not a table. A header and delimiter row
  // alone make a table without rows.
  if (!header || header->size() != aligns->size()) return std::nullopt;
  Taken<MarkdownTable> result{MarkdownTable{std::move(*header), std::move(*aligns), {}}, lines.size()};
  const std::size_t width = result.value.header.size();
  for (std::size_t i = at + 2; i < lines.size(); ++i) {
    auto row = cells(lines[i]);
    // The first line without a separating pipe ends the table; a line such as "- a | b" is still
    // taken as a row.
    if (!row) {
      result.next = i;
      break;
    }
    // Short rows get empty cells and extra cells are dropped, which keeps each row as long as the
    // header.
    row->resize(width);
    result.value.rows.push_back(std::move(*row));
  }
  return result;
}

std::optional<MarkdownBlock::Heading> heading(std::string_view line) {
  std::size_t i = 0;
  while (isChar(line, i, ' ')) {
    // Up to three leading spaces are allowed. A leading tab is not skipped, so such a line has
    // level 0 and is refused below.
    if (++i == 4) return std::nullopt;
  }
  const std::size_t start = i;
  while (isChar(line, i, '#')) {
    if (i - start == 6) return std::nullopt;
    ++i;
  }
  const int level = static_cast<int>(i - start);
  if (level == 0) return std::nullopt;
  // "#tag" is ordinary text, while "#" alone is a heading with an empty title.
  if (i < line.size() && !isSpaceOrTab(line, i)) return std::nullopt;
  std::string_view rest = trimmed(line.substr(i));
  if (scan::allOf(rest, '#')) return MarkdownBlock::Heading{level, {}};
  // A closing run of "#" after a space is not part of the title.
  std::size_t run = rest.size();
  while (run > 0 && rest[run - 1] == '#') --run;
  // "## a ##" gives "a", but "## a#" keeps its "#" because no space comes before the run.
  if (run < rest.size() && run > 0 && isChar(rest, run - 1, ' ')) rest = trimmed(rest.substr(0, run - 1));
  return MarkdownBlock::Heading{level, std::string(rest)};
}

// Spaces and tabs may stand anywhere, so "* * *" counts like "***"; mixed markers such as "-*-" do
// not.
bool isRule(std::string_view line) {
  char first = 0;
  std::size_t count = 0;
  for (const char c : line) {
    if (c == ' ' || c == '\t') continue;
    if (first == 0) {
      if (c != '-' && c != '*' && c != '_') return false;
      first = c;
    } else if (c != first) {
      return false;
    }
    ++count;
  }
  return count >= 3;
}

std::optional<std::string_view> quoteLine(std::string_view line) {
  std::size_t i = scan::indentation(line);
  if (!isChar(line, i, '>')) return std::nullopt;
  ++i;
  // Only one space is dropped; the rest is indentation that the quoted lines are parsed with, so
  // ">   - a" gives "  - a".
  if (isChar(line, i, ' ')) ++i;
  return line.substr(i);
}

std::optional<ListMarker> listMarker(std::string_view line) {
  const std::size_t indent = scan::indentation(line);
  if (indent == line.size()) return std::nullopt;
  ListMarker marker;
  marker.indent = indent;
  std::size_t i = indent;
  const char first = line[i];
  if ((first == '-' || first == '*' || first == '+') && isChar(line, i, first)) {
    marker.marker = std::string(1, first);
    ++i;
  } else {
    int value = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && isChar(line, i, line[i])) {
      // Nine digits reach at most 999999999, which fits an int, so the sum below cannot overflow.
      if (i - indent == 9) return std::nullopt;  // ten digits or more
      value = value * 10 + (line[i] - '0');
      ++i;
    }
    // Also refuses lines with no digits at all, and makes sure that a delimiter exists before it
    // is read.
    if (i == indent || !(isChar(line, i, '.') || isChar(line, i, ')'))) return std::nullopt;
    marker.number = value;
    marker.marker = std::string(1, line[i]);
    ++i;
  }
  // "-a" and "1.5" are not items, but a marker at the end of the line is an item with empty text.
  if (i < line.size() && !isSpaceOrTab(line, i)) return std::nullopt;
  marker.text = std::string(trimmed(line.substr(i)));
  return marker;
}

double headingScale(int level) {
  switch (level) {
    case 1:
      return 1.5;
    case 2:
      return 1.3;
    case 3:
      return 1.15;
    // Levels 4 to 6 are drawn at the plain text size, as is any level out of range.
    default:
      return 1.0;
  }
}

}  // namespace quv::markdown_blocks
