/*
 * Turns the JSON input of an edit or write call into a short list of context, removed and added
 * lines. The tool's name picks the road: an edit is trimmed to its differing middle, while a write
 * is all added lines. Both end in one step that numbers the lines, marks changed characters and
 * only then cuts the list to the limit, so the counts and marks describe the full diff. The
 * one-line label is built from the same diff and so agrees with it.
 */
#include "core/transcript/edit_diff.h"

#include <span>

#include "engine/base/decimal_integer.h"
#include "engine/base/text.h"
#include "engine/json/json_members.h"

namespace quv {
namespace {

constexpr std::string_view kAtLine = " at line ";
constexpr std::size_t kPathChars = 60;

// The changed middle of two lines, when they share a head or a tail.
std::optional<EditDiff::Range> changedMiddle(std::span<const std::string_view> a, std::span<const std::string_view> b,
                                             bool first) {
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  // The tail may use only what the head left over, so no character counts twice: for "aa" and
  // "aaa" the head is 2 and the tail 0, giving the ranges 2 to 2 and 2 to 3.
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
  // With nothing in common the whole line differs, and no range is given.
  if (head + tail == 0) return std::nullopt;
  const std::size_t length = first ? a.size() : b.size();
  return EditDiff::Range{head, length - tail};
}

}  // namespace

std::optional<EditDiff> EditDiff::make(std::string_view tool, const JSONValue& input,
                                       const std::optional<std::string>& output) {
  return make(tool, input, output, maxLines);
}

std::optional<EditDiff> EditDiff::make(std::string_view tool, const JSONValue& input,
                                       const std::optional<std::string>& output, std::size_t limit) {
  if (tool == "Edit") {
    const std::string* oldText = json_members::string(input, "old_string");
    const std::string* newText = json_members::string(input, "new_string");
    // An empty new text is allowed and shows as a pure deletion; an empty old text gives no diff.
    if (!oldText || oldText->empty() || !newText) return std::nullopt;
    return edit(*oldText, *newText, output ? lineOf(*output) : std::nullopt, limit);
  }
  if (tool == "Write") {
    const std::string* content = json_members::string(input, "content");
    if (!content || content->empty()) return std::nullopt;
    std::vector<Line> lines;
    for (std::string& text : split(*content)) lines.push_back(Line{Kind::added, std::move(text)});
    // Counted before the lines are moved and cut: a write of 30 lines under a limit of 20 keeps
    // 20, sets `more` to 10 and still reports 30 added.
    const auto count = static_cast<std::int64_t>(lines.size());
    return capped(std::move(lines), 1, count, 0, limit);
  }
  return std::nullopt;
}

std::optional<EditDiff> EditDiff::make(const ToolCard& card) { return make(card.name, card.input, card.output); }

std::optional<std::string> EditDiff::label(std::string_view tool, const JSONValue& input,
                                           const std::optional<std::string>& cwd) {
  // The label shows no line numbers, so no output is needed, and the cut at maxLines does not
  // touch its counts.
  const std::optional<EditDiff> diff = make(tool, input, std::nullopt);
  if (!diff) return std::nullopt;
  const std::string* path = json_members::string(input, "file_path");
  if (!path || path->empty()) return std::nullopt;
  std::string out = shortPath(*path, cwd) + " +" + std::to_string(diff->added);
  if (tool == "Edit") out += " −" + std::to_string(diff->removed);
  return out;
}

std::optional<std::string> EditDiff::label(const ToolCard& card, const std::optional<std::string>& cwd) {
  return label(card.name, card.input, cwd);
}

EditDiff EditDiff::edit(std::string_view oldText, std::string_view newText, std::optional<std::int64_t> at,
                        std::size_t limit) {
  const std::vector<std::string> o = split(oldText);
  const std::vector<std::string> n = split(newText);
  // `p` counts the equal lines at the head and `s` those at the tail. Old lines a, b, c against a,
  // x, c give 1 and 1, so b is removed, x is added, and a and c are context.
  std::size_t p = 0;
  while (p < o.size() && p < n.size() && o[p] == n[p]) ++p;
  // Kept out of the head's lines, so a repeated line is not matched from both ends and the
  // subtractions below cannot wrap.
  std::size_t s = 0;
  while (s < o.size() - p && s < n.size() - p && o[o.size() - 1 - s] == n[n.size() - 1 - s]) ++s;

  std::vector<Line> lines;
  // At most `context` lines are kept before the change: with p at 5 the list starts at index 3.
  const std::size_t before = p > context ? p - context : 0;
  for (std::size_t i = before; i < p; ++i) lines.push_back(Line{Kind::context, o[i]});
  for (std::size_t i = p; i < o.size() - s; ++i) lines.push_back(Line{Kind::removed, o[i]});
  for (std::size_t i = p; i < n.size() - s; ++i) lines.push_back(Line{Kind::added, n[i]});
  for (std::size_t i = o.size() - s; i < std::min(o.size() - s + context, o.size()); ++i) {
    lines.push_back(Line{Kind::context, o[i]});
  }
  std::optional<std::int64_t> first;
  // `at` is where the old text begins in the file, and the list starts `before` lines further on:
  // 10 and 3 give 13.
  if (at) first = *at + static_cast<std::int64_t>(before);
  return capped(std::move(lines), first, static_cast<std::int64_t>(n.size() - s - p),
                static_cast<std::int64_t>(o.size() - p - s), limit);
}

std::vector<std::string> EditDiff::split(std::string_view text) {
  // The CR is dropped only behind a removed line feed, so a text ending in a bare CR keeps it.
  while (text.ends_with('\n')) {
    text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
  }
  std::vector<std::string> out;
  if (text.empty()) return out;
  for (std::string_view line : text::splitLines(text, text::LineBreaks::everyLineFeed, text::EmptyPieces::keep)) {
    out.emplace_back(line);
  }
  // The CR of a CR LF break is no part of its line; every line but the last ended in a line feed.
  for (std::size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i].ends_with('\r')) out[i].pop_back();
  }
  return out;
}

std::optional<std::int64_t> EditDiff::lineOf(std::string_view output) {
  const std::string_view firstLine = output.substr(0, output.find('\n'));
  // Searches from the right, so a path that itself contains these words does not hide the number
  // at the end.
  const std::size_t at = firstLine.rfind(kAtLine);
  if (at == std::string_view::npos) return std::nullopt;
  const auto number = decimalInteger(text::trim(firstLine.substr(at + kAtLine.size()), text::TrimSet::spacesAndTabs));
  // Lines count from 1, so anything lower is treated as no number.
  if (!number || *number < 1) return std::nullopt;
  return number;
}

std::map<std::size_t, EditDiff::Range> EditDiff::pairedChanges(const std::vector<Line>& lines) {
  std::map<std::size_t, Range> out;
  for (std::size_t b = 0; b < lines.size();) {
    std::size_t c = b;
    while (c < lines.size() && lines[c].kind == Kind::removed) ++c;
    std::size_t d = c;
    while (d < lines.size() && lines[d].kind == Kind::added) ++d;
    if (c > b && c - b == d - c) {
      for (std::size_t k = 0; k < c - b; ++k) {
        const std::vector<std::string_view> removedLine = text::graphemes(lines[b + k].text);
        const std::vector<std::string_view> addedLine = text::graphemes(lines[c + k].text);
        if (auto range = changedMiddle(removedLine, addedLine, true)) out[b + k] = *range;
        if (auto range = changedMiddle(removedLine, addedLine, false)) out[c + k] = *range;
      }
    }
    // A context line leaves `d` at `b`, so the loop has to step on by one itself.
    b = d > b ? d : b + 1;
  }
  return out;
}

EditDiff EditDiff::capped(std::vector<Line> lines, std::optional<std::int64_t> first, std::int64_t added,
                          std::int64_t removed, std::size_t limit) {
  if (first) {
    std::int64_t oldSide = *first;
    std::int64_t newSide = *first;
    for (Line& line : lines) {
      switch (line.kind) {
        case Kind::context:
          line.number = oldSide++;
          ++newSide;
          break;
        case Kind::removed:
          line.number = oldSide++;
          break;
        case Kind::added:
          line.number = newSide++;
          break;
      }
    }
  }
  // Has to run before the cut: losing part of an added run would make the two lengths differ and
  // drop the marks of lines still shown.
  for (const auto& [index, range] : pairedChanges(lines)) lines[index].changed = range;
  EditDiff out;
  if (lines.size() > limit) {
    out.more = lines.size() - limit;
    lines.resize(limit);
  }
  out.lines = std::move(lines);
  out.added = added;
  out.removed = removed;
  return out;
}

std::string EditDiff::shortPath(std::string_view path, const std::optional<std::string>& cwd) {
  std::string_view rest = path;
  if (cwd && !cwd->empty()) {
    // The closing slash keeps "/work/app" from matching "/work/application/a.txt".
    const std::string folder = cwd->ends_with('/') ? *cwd : *cwd + "/";
    if (rest.starts_with(folder)) rest.remove_prefix(folder.size());
  }
  if (text::graphemeCount(rest) <= kPathChars) return std::string(rest);
  // One character is left for the "…", so the result stays within kPathChars.
  std::string_view tail = text::graphemeSuffix(rest, kPathChars - 1);
  const std::size_t slash = tail.find('/');
  // Drops the cut-off folder name before the first slash. A tail with no slash, or only one at its
  // very end, stays as it is.
  if (slash != std::string_view::npos && slash + 1 < tail.size()) tail.remove_prefix(slash);
  return "…" + std::string(tail);
}

}  // namespace quv
