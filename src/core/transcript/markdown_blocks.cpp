/*
 * Walks the lines forward once and appends finished blocks in source order. The public parsing
 * functions differ in how they obtain well-formed lines, then all hand over to parseAt, which
 * tries the line rules in a fixed order and takes the first match. Lines that no rule claims wait
 * in a pending paragraph, which is flushed or turned into a heading before the next block is
 * added. Quotes recurse into parseAt without their markers, while list consumes a whole list and
 * ListLevels turns its indentations into depths and numbers. Lines are views into the caller's
 * text or a repaired local copy; blocks own their strings and outlive both.
 */
#include "core/transcript/markdown_blocks.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "core/transcript/markdown_scan.h"
#include "engine/base/text.h"

namespace quv::markdown_blocks {

namespace {

constexpr std::string_view kBullet = "\u2022";

std::string joined(std::span<const std::string_view> lines, bool trimEach) {
  // Counts one byte per line for the line feeds; trimming can only make the result shorter, so the
  // reservation is enough.
  std::size_t size = lines.size();
  for (const auto line : lines) size += line.size();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += trimEach ? scan::trimmed(lines[i]) : lines[i];
  }
  return out;
}

// Line breaks go from both ends; white space there stays (the first line's indentation too).
void flushParagraph(std::vector<std::string_view>& paragraph, std::vector<MarkdownBlock>& blocks) {
  if (paragraph.empty()) return;
  std::string text = joined(paragraph, false);
  paragraph.clear();
  const std::string_view kept = text::trim(text, text::TrimSet::lineBreaks);
  // A paragraph of nothing but white space adds no block, which is why the caller compares block
  // counts before recording a start.
  if (text::trim(kept, text::TrimSet::whitespacesAndNewlines).empty()) return;
  // The offset is taken while the view still matches the string. The tail goes first so that the
  // offset stays right: with 2 kept bytes at offset 1 of 4, erase(3) and then erase(0, 1) leave
  // those two.
  const std::size_t begin = static_cast<std::size_t>(kept.data() - text.data());
  text.erase(begin + kept.size());
  text.erase(0, begin);
  blocks.push_back(MarkdownBlock::text(std::move(text)));
}

// Expects a trimmed line. "--" is too short and stays text, and "- - -" fails because of its
// spaces, so that one is left to the rule test.
bool isSetextUnderline(std::string_view trimmedLine) {
  return trimmedLine.size() >= 3 && (scan::allOf(trimmedLine, '=') || scan::allOf(trimmedLine, '-'));
}

// The blocks of lines[from..], which must begin at a block boundary. With `starts`, the first line of each
// block is added to it.
std::vector<MarkdownBlock> parseAt(Lines lines, int quoteDepth, std::size_t from = 0,
                                   std::vector<std::size_t>* starts = nullptr) {
  std::vector<MarkdownBlock> blocks;
  std::vector<std::string_view> paragraph;
  std::size_t paragraphStart = from;
  const auto flush = [&] {
    const std::size_t before = blocks.size();
    flushParagraph(paragraph, blocks);
    // Recording a start only for a block that was really added keeps starts and blocks the same
    // length.
    if (starts && blocks.size() > before) starts->push_back(paragraphStart);
  };
  const auto add = [&](MarkdownBlock block, std::size_t start) {
    blocks.push_back(std::move(block));
    if (starts) starts->push_back(start);
  };
  std::size_t i = from;
  while (i < lines.size()) {
    const std::string_view line = lines[i];
    if (const auto fence = fenceOpen(line)) {
      flush();
      auto taken = code(lines, i, *fence);
      add(MarkdownBlock::code(std::move(taken.value)), i);
      i = taken.next;
      continue;
    }
    const std::string_view t = scan::trimmed(line);
    if (t.empty()) {
      flush();
      ++i;
      continue;
    }
    // Comes before the heading, quote and list rules, so "# a | b" above "---|---" is a table
    // header and not a heading. A table also ends a paragraph without a blank line between them.
    if (auto found = table(lines, i)) {
      flush();
      add(MarkdownBlock::table(std::move(found->value)), i);
      i = found->next;
      continue;
    }
    // Must come before the rule test: "---" directly under a paragraph makes it a level 2 heading,
    // while after a blank line it is a rule. The whole pending paragraph becomes the title, so
    // "a", "b", "===" give one heading "a\nb" that starts at the line of "a".
    if (!paragraph.empty() && isSetextUnderline(t)) {
      add(MarkdownBlock::heading(t[0] == '=' ? 1 : 2, joined(paragraph, true)), paragraphStart);
      paragraph.clear();
      ++i;
      continue;
    }
    if (auto found = heading(line)) {
      flush();
      add({std::move(*found)}, i);
      ++i;
      continue;
    }
    // Must come before the list test, which would read "* * *" as a bullet with the text "* *".
    if (isRule(line)) {
      flush();
      add(MarkdownBlock::rule(), i);
      ++i;
      continue;
    }
    // Past the depth bound the quote rule is off: the line lands in a paragraph with its ">" as written.
    if (quoteDepth < kMaxQuoteDepth && quoteLine(line)) {
      flush();
      const std::size_t start = i;
      std::vector<std::string_view> inner;
      // Each line of the quote needs its own ">"; the first one without it ends the quote and is
      // looked at afresh by the outer loop.
      while (i < lines.size()) {
        const auto quoted = quoteLine(lines[i]);
        if (!quoted) break;
        inner.push_back(*quoted);
        ++i;
      }
      // The starts are not passed down, since the inner indexes count from the quote's first line.
      // For ">> a" the inner call sees "> a" and builds the second level from it.
      add(MarkdownBlock::quote(parseAt(inner, quoteDepth + 1)), start);
      continue;
    }
    if (listMarker(line)) {
      flush();
      auto taken = list(lines, i);
      add(MarkdownBlock::list(std::move(taken.value)), i);
      i = taken.next;
      continue;
    }
    if (paragraph.empty()) paragraphStart = i;
    paragraph.push_back(line);
    ++i;
  }
  flush();
  return blocks;
}

// Nesting levels of one list: an explicit stack of indentations and, per depth, the next number to show.
class ListLevels {
 public:
  // Closes deeper levels before choosing one: indentations 0, 2, 4, 1 give depths 0, 1, 2, 0.
  int depthOf(std::size_t indent) {
    while (!indents_.empty() && indents_.back() > indent) indents_.pop_back();
    // Within two columns of an open level the item belongs to it; further in it opens a deeper one.
    if (indents_.empty() || indent >= indents_.back() + 2) indents_.push_back(indent);
    const std::size_t depth = indents_.size() - 1;
    nextNumbers_.resize(depth + 1);  // deeper levels forget their count
    return static_cast<int>(depth);
  }

  // Needs the depth that depthOf just returned, which made the slot used here. The first number of
  // a run counts and later ones are ignored: "3.", "3.", "7." show as 3., 4., 5. A bullet at the
  // same depth ends the run, so the next number is taken as written.
  std::string markerAt(int depth, const ListMarker& marker) {
    auto& next = nextNumbers_[static_cast<std::size_t>(depth)];
    if (!marker.number) {
      next.reset();
      return std::string(kBullet);
    }
    const std::int64_t n = next.value_or(*marker.number);
    next = n + 1;
    return std::to_string(n) + marker.marker;
  }

 private:
  std::vector<std::size_t> indents_;
  std::vector<std::optional<std::int64_t>> nextNumbers_;
};

}  // namespace

std::vector<MarkdownBlock> split(std::string_view text) {
  // Declared out here because the text and all line views may point into it until parsing is done.
  std::string repaired;
  if (!text::isValidUTF8(text)) {
    repaired = text::repairUTF8(text);
    text = repaired;
  }
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const void* found = std::memchr(text.data() + start, '\n', text.size() - start);
    if (!found) break;
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // CR LF reads as one line feed
    lines.push_back(line);
    start = end + 1;
  }
  // The rest after the last line feed is a line too, even when empty, so an empty text gives one
  // blank line and no blocks.
  lines.push_back(text.substr(start));
  return parseAt(lines, 0);
}

std::vector<MarkdownBlock> parse(Lines lines) {
  bool valid = true;
  for (const auto line : lines) valid = valid && text::isValidUTF8(line);
  if (valid) return parseAt(lines, 0);
  std::vector<std::string> repaired;
  repaired.reserve(lines.size());
  for (const auto line : lines) repaired.push_back(text::repairUTF8(line));
  // The views are made once all repaired strings are in place, as moving a string could leave a
  // view dangling.
  const std::vector<std::string_view> views(repaired.begin(), repaired.end());
  return parseAt(views, 0);
}

Started parseWellFormedFrom(Lines lines, std::size_t from) {
  Started out;
  out.blocks = parseAt(lines, 0, from, &out.starts);
  return out;
}

Started parseFrom(Lines lines, std::size_t from) {
  bool valid = true;
  for (std::size_t i = from; i < lines.size(); ++i) valid = valid && text::isValidUTF8(lines[i]);
  if (valid) return parseWellFormedFrom(lines, from);
  Started out;
  std::vector<std::string> repaired;
  // Cannot wrap around: an ill-formed line was found at or after from, so from is below the line
  // count.
  repaired.reserve(lines.size() - from);
  for (std::size_t i = from; i < lines.size(); ++i) repaired.push_back(text::repairUTF8(lines[i]));
  // Empty views stand in for the skipped lines, so the starts keep the caller's line numbers.
  std::vector<std::string_view> views(from);
  views.insert(views.end(), repaired.begin(), repaired.end());
  out.blocks = parseAt(views, 0, from, &out.starts);
  return out;
}

Taken<std::vector<MarkdownListItem>> list(Lines lines, std::size_t from) {
  Taken<std::vector<MarkdownListItem>> result{{}, lines.size()};
  auto& items = result.value;
  ListLevels levels;
  std::size_t i = from;
  while (i < lines.size()) {
    bool afterBlank = false;
    if (scan::isBlank(lines[i])) {
      std::size_t next = i + 1;
      while (next < lines.size() && scan::isBlank(lines[next])) ++next;
      // Looks past the blank lines before deciding whose they are. They stay in the list when a
      // marker or a line indented by at least two follows: "- a", "", "  b" is one item "a\n\nb",
      // but with an unindented "b" the list ends at the blank line.
      if (next == lines.size() || isRule(lines[next]) || fenceOpen(lines[next])) {
        result.next = i;  // the blank lines are not the list's
        return result;
      }
      if (!listMarker(lines[next])) {
        if (scan::indentation(lines[next]) < 2) {
          result.next = i;
          return result;
        }
        afterBlank = true;
      }
      i = next;
    }
    const std::string_view line = lines[i];
    if (isRule(line)) {
      result.next = i;
      return result;
    }
    // A marker is tested before startsOtherBlock, so a later item "- a | b" stays an item even
    // above a delimiter row.
    if (auto marker = listMarker(line)) {
      const int depth = levels.depthOf(marker->indent);
      std::string shown = levels.markerAt(depth, *marker);
      items.push_back(MarkdownListItem{depth, std::move(shown), std::move(marker->text)});
      ++i;
      continue;
    }
    // Other text continues the last item even without indentation: "- a" then "b" gives "a\nb".
    // With no item yet there is nothing to continue, so the result is empty.
    if (items.empty() || startsOtherBlock(lines, i)) {
      result.next = i;
      return result;
    }
    std::string& text = items.back().text;
    if (!text.empty()) text += afterBlank ? "\n\n" : "\n";
    text += scan::trimmed(line);
    ++i;
  }
  return result;
}

// There is no setext test here, so "---" under an item ends the list and becomes a rule.
bool startsOtherBlock(Lines lines, std::size_t index) {
  if (index >= lines.size()) return false;
  const std::string_view line = lines[index];
  return fenceOpen(line) || heading(line) || isRule(line) || quoteLine(line) || table(lines, index);
}

}  // namespace quv::markdown_blocks
