/*
 * Turns the text of a Markdown document into lines, headings, numbered sections, header fields and
 * line ranges. splitLines cuts the bytes, headingLines walks the lines once while tracking front
 * matter and fences, and both sections and headerFields read the table it fills instead of looking
 * for headings themselves. sectionAt and findSection then search a finished section list. Vector
 * indices are 0-based while section and range numbers are 1-based, so the conversions between them
 * need care. The compiled patterns are the one thing kept between calls.
 */
#include "engine/workflow/pack/workflow_text.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <utility>

#include "engine/base/regex.h"
#include "engine/base/text.h"

namespace quv::workflow::WorkflowText {
namespace {

std::string_view trimBlanks(std::string_view text) { return text::trim(text, text::TrimSet::spaceSeparators); }
std::string_view trimWhite(std::string_view text) {
  return text::trim(text, text::TrimSet::whitespacesAndNewlines);
}

// Kept for the process: the kit's cache of recent patterns may let go of its own copy.
std::shared_ptr<const Regex> compiled(std::string_view pattern) {
  // The patterns are fixed; a failure to compile one is a fault of this file.
  return Regex::compile(pattern).value();
}

// Takes "3" and "3.2" but not "3.2.1", which findSection therefore looks up as a title.
const Regex& sectionNumberPattern() {
  static const std::shared_ptr<const Regex> regex = compiled(R"(^[0-9]+(\.[0-9]+)?$)");
  return *regex;
}
// Whitespace after the number is required: "3.2. Scope" loses "3.2. ", while a title that is just
// "2024" keeps its text.
const Regex& leadingNumberingPattern() {
  static const std::shared_ptr<const Regex> regex = compiled(R"(^[0-9]+(\.[0-9]+)*\.?\s+)");
  return *regex;
}
// Groups 1 and 2 are the names of the bold and the plain form, so a match sets just one of them;
// group 3 is the value.
const Regex& headerFieldPattern() {
  static const std::shared_ptr<const Regex> regex =
      compiled(R"(^(?:\*\*([^*:]+):\*\*|([A-Za-z][A-Za-z ]*):)\s*(.*)$)");
  return *regex;
}

// A group that took no part in the match reads as empty text. The result is a view into `text` and
// must not outlive it.
std::string_view group(std::string_view text, const RegexMatch& match, std::size_t index) {
  if (index >= match.groups.size() || !match.groups[index]) return {};
  const auto [begin, end] = *match.groups[index];
  return text.substr(begin, end - begin);
}

std::string withoutNumbering(std::string_view title) {
  const auto match = leadingNumberingPattern().search(title);
  if (!match || !*match || (*match)->begin != 0) return std::string(title);
  return std::string(title.substr((*match)->end));
}

std::optional<std::int64_t> readInteger(std::string_view text) {
  text = trimBlanks(text);
  // from_chars reads a minus sign but not a plus, so the plus is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits after the sign: "12a" stops early at the "a" and is refused, as
  // is a number too large for 64 bits.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool isMarkdown(std::string_view path) {
  const std::string lower = text::lowercased(path);
  return lower.size() >= 3 && lower.ends_with(".md");
}

std::vector<std::string> splitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  if (bytes.empty()) return lines;
  // A final line feed ends the last line and does not open another: "a\nb\n" gives two lines,
  // "a\n\n" gives "a" and an empty one.
  if (bytes.back() == '\n') bytes.remove_suffix(1);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = bytes.find('\n', start);
    std::string_view piece = bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    lines.push_back(text::repairUTF8(piece));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string_view trimLeftSpaces(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

std::string_view fenceOpen(std::string_view line) {
  const std::string_view t = trimLeftSpaces(line);
  // The difference in length is the indentation; with four or more spaces the line opens no fence.
  if (line.size() - t.size() > 3 || t.size() < 3) return {};
  const char marker = t.front();
  if (marker != '`' && marker != '~') return {};
  // The search gives npos when the marker fills the rest of the line; min turns that into the full
  // length. The whole run is returned because headingLines compares lengths.
  const std::size_t run = std::min(t.find_first_not_of(marker), t.size());
  return run >= 3 ? t.substr(0, run) : std::string_view();
}

Heading heading(std::string_view line) {
  const std::string_view t = trimLeftSpaces(line);
  if (line.size() - t.size() > 3) return {};
  const std::size_t n = std::min(t.find_first_not_of('#'), t.size());
  if (n < 1 || n > 6) return {};
  const std::string_view rest = t.substr(n);
  // A blank must follow the hashes, so "#tag" is ordinary text, while "##" alone is a heading
  // without text.
  if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t') return {};
  const std::string_view content = trimWhite(rest);
  const std::size_t lastBlank = content.find_last_of(" \t");
  // Drops a closing run of hashes only when a blank precedes it: "Scope ##" becomes "Scope", but
  // "About C#" stays whole.
  if (lastBlank != std::string_view::npos &&
      content.find_first_not_of('#', lastBlank + 1) == std::string_view::npos) {
    return {static_cast<int>(n), std::string(trimWhite(content.substr(0, lastBlank)))};
  }
  if (content.find_first_not_of('#') == std::string_view::npos) return {static_cast<int>(n), ""};
  return {static_cast<int>(n), std::string(content)};
}

HeadingTable headingLines(const std::vector<std::string>& lines) {
  HeadingTable table;
  table.levels.assign(lines.size(), 0);
  table.texts.assign(lines.size(), "");
  // Front matter counts only if a closing line is found. Otherwise `body` stays 0 and the lines
  // are read as ordinary text; with it, the lines before `body` keep level 0.
  if (lines.size() >= 2 && trimBlanks(lines[0]) == "---") {
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::string_view t = trimBlanks(lines[i]);
      if (t == "---" || t == "...") {
        table.body = i + 1;
        break;
      }
    }
  }
  std::string fence;
  for (std::size_t i = table.body; i < lines.size(); ++i) {
    const std::string_view marker = fenceOpen(lines[i]);
    if (fence.empty() && marker.empty()) {
      Heading h = heading(lines[i]);
      table.levels[i] = h.level;
      table.texts[i] = std::move(h.text);
    } else if (fence.empty()) {
      // Only the marker run is kept, so an info string after it does not matter. A fence that is
      // never closed hides the headings down to the end of the document.
      fence = marker;
    } else if (!marker.empty() && marker.front() == fence.front() && marker.size() >= fence.size() &&
               trimBlanks(lines[i]) == marker) {
      fence.clear();
    }
  }
  return table;
}

std::vector<WorkflowSection> sections(const std::vector<std::string>& lines) {
  const HeadingTable table = headingLines(lines);
  std::vector<WorkflowSection> out;
  int h2 = 0;
  int h3 = 0;
  std::optional<std::size_t> open2;
  std::optional<std::size_t> open3;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int level = table.levels[i];
    if (level == 0) continue;
    // The 0-based index of this heading is also the 1-based number of the line before it, which is
    // where the sections it closes end.
    const int number = static_cast<int>(i);
    // A level-1 heading closes both open sections and starts none; levels 4 to 6 stay inside the
    // section around them.
    if (level <= 3 && open3) out[*std::exchange(open3, std::nullopt)].end = number;
    if (level <= 2 && open2) out[*std::exchange(open2, std::nullopt)].end = number;
    if (level == 2) {
      ++h2;
      h3 = 0;
      out.push_back({std::to_string(h2), 2, table.texts[i], number + 1, number + 1});
      open2 = out.size() - 1;
    } else if (level == 3 && h2 > 0) {
      // Reached only after a level-2 heading; an earlier level-3 heading has no parent number and
      // makes no section.
      ++h3;
      out.push_back({std::to_string(h2) + "." + std::to_string(h3), 3, table.texts[i], number + 1, number + 1});
      open3 = out.size() - 1;
    }
  }
  const int total = static_cast<int>(lines.size());
  if (open3) out[*open3].end = total;
  if (open2) out[*open2].end = total;
  return out;
}

std::vector<WorkflowSection> sections(std::string_view bytes) { return sections(splitLines(bytes)); }

SectionCount countSections(const std::vector<WorkflowSection>& sections) {
  SectionCount count;
  for (const WorkflowSection& s : sections) {
    if (s.level == 2) ++count.h2;
    if (s.level == 3) ++count.h3;
  }
  return count;
}

std::optional<WorkflowSection> sectionAt(const std::vector<WorkflowSection>& sections, std::int64_t line) {
  const WorkflowSection* best = nullptr;
  for (const WorkflowSection& s : sections) {
    // A level-2 range covers its level-3 sections, so a deeper hit replaces a shallower one; the
    // strict comparison keeps the first at equal depth.
    if (s.line <= line && s.end >= line && (!best || s.level > best->level)) best = &s;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::expected<WorkflowSection, WorkflowError> findSection(const std::vector<WorkflowSection>& sections,
                                                          std::string_view query) {
  const std::string_view q = trimWhite(query);
  // A query shaped like a number is settled here and never falls back to titles.
  if (sectionNumberPattern().matchesWhole(q).value_or(false)) {
    for (const WorkflowSection& s : sections) {
      if (s.number == q) return s;
    }
    return std::unexpected(WorkflowError::notFound("section", std::string(query)));
  }
  // Leading hashes are dropped, so a heading line copied as "## Scope" finds "Scope".
  const std::string wanted(trimWhite(q.substr(std::min(q.find_first_not_of('#'), q.size()))));
  std::vector<const WorkflowSection*> found;
  for (const WorkflowSection& s : sections) {
    if (s.title == wanted || withoutNumbering(s.title) == wanted) found.push_back(&s);
  }
  // Prefixes are tried only when no title is equal, so "Scope" picks that section even beside
  // "Scope of work".
  if (found.empty()) {
    const std::string folded = text::lowercased(wanted);
    for (const WorkflowSection& s : sections) {
      if (text::lowercased(s.title).starts_with(folded) ||
          text::lowercased(withoutNumbering(s.title)).starts_with(folded)) {
        found.push_back(&s);
      }
    }
  }
  if (found.size() == 1) return *found.front();
  if (found.empty()) return std::unexpected(WorkflowError::notFound("section", std::string(query)));
  std::vector<std::string> candidates;
  // The number goes first because it is a query that can tell equal titles apart.
  for (const WorkflowSection* s : found) candidates.push_back(s->number + " " + s->title);
  return std::unexpected(WorkflowError::ambiguous("section", std::string(query), std::move(candidates)));
}

std::map<std::string, std::string> headerFields(std::string_view bytes) {
  const std::vector<std::string> lines = splitLines(bytes);
  const HeadingTable table = headingLines(lines);
  std::map<std::string, std::string> fields;
  bool titleSeen = false;
  for (std::size_t i = table.body; i < lines.size(); ++i) {
    const int level = table.levels[i];
    // Ends the header at the first deeper heading or at a second level-1 heading.
    if (level >= 2 || (level == 1 && titleSeen)) break;
    if (level == 1) {
      titleSeen = true;
      continue;
    }
    const std::string_view t = trimWhite(lines[i]);
    const auto match = headerFieldPattern().search(t);
    if (!match || !*match || (*match)->begin != 0 || (*match)->end != t.size()) continue;
    // One of the two groups is empty, so joining them gives the name whichever form matched.
    const std::string key =
        std::string(trimBlanks(std::string(group(t, **match, 1)) + std::string(group(t, **match, 2))));
    std::string_view value = trimBlanks(group(t, **match, 3));
    // A value that starts with a backtick is cut to the text between the first pair: "`main` by
    // default" gives "main". Without a closing one it stays as written.
    if (value.size() >= 2 && value.front() == '`') {
      const std::size_t close = value.find('`', 1);
      if (close != std::string_view::npos) value = value.substr(1, close - 1);
    }
    fields.try_emplace(key, value);
  }
  return fields;
}

std::expected<LineRange, WorkflowError> parseLineRange(std::string_view text, std::int64_t total) {
  const auto format = [&] {
    return std::unexpected(
        WorkflowError::message("line range \"" + std::string(text) + "\": want a-b with 1 <= a <= b"));
  };
  const std::string_view r = trimWhite(text);
  const std::size_t dash = r.find('-');
  // Without a dash, substr takes the whole text. With "-5" the part before the dash is empty,
  // which is refused as a format error.
  const std::optional<std::int64_t> from = readInteger(r.substr(0, dash));
  if (!from || *from < 1) return format();
  std::int64_t to = *from;
  if (dash != std::string_view::npos) {
    const std::string_view second = trimBlanks(r.substr(dash + 1));
    if (second.empty()) {
      to = total;
    } else {
      const std::optional<std::int64_t> read = readInteger(second);
      if (!read || *read < *from) return format();
      to = *read;
    }
  }
  // Checked after the syntax, so malformed text gets the format message first. Past this point
  // `from` is at most `total`, so clipping cannot put the end before the start: "3-9" against 7
  // lines gives 3 to 7.
  if (total < *from) {
    return std::unexpected(WorkflowError::message("line range \"" + std::string(text) + "\": the document has " +
                                                  std::to_string(total) + " lines"));
  }
  return LineRange{*from, std::min(to, total)};
}

}  // namespace quv::workflow::WorkflowText
