/*
 * Holds the line rules of issue bodies and turns a template file into lines, field names and
 * heading positions. init normalises the bytes, then records each "## " heading; blocks uses those
 * positions to cut out the template's own text. clean chains lf, splitLines and trimBlank, so
 * every text that passes through it ends in one form that can be compared byte for byte.
 */
#include "engine/workflow/contract/issue_template.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/workflow/json/jschema.h"

namespace quv::workflow {
namespace {

// A carriage return at the end of a line would pair with the line feed written after it and be lost when
// the body is read back.
std::string_view withoutTrailingCR(std::string_view line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::vector<std::string> slice(const std::vector<std::string>& lines, std::size_t from, std::size_t to) {
  return {lines.begin() + static_cast<std::ptrdiff_t>(from), lines.begin() + static_cast<std::ptrdiff_t>(to)};
}

}  // namespace

std::string IssueTemplate::lf(std::string_view text) { return text::withLineFeeds(text); }

// Gives at least one line: "" yields one empty line and "a\n" yields "a" and "". UTF-8 is repaired
// piece by piece, so a bad sequence cannot swallow the line feed after it.
std::vector<std::string> IssueTemplate::splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    lines.push_back(text::isValidUTF8(piece) ? std::string(piece) : text::repairUTF8(piece));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string_view IssueTemplate::trimSpace(std::string_view text) {
  return text::trim(text, text::TrimSet::whitespacesAndNewlines);
}

std::vector<std::string> IssueTemplate::trimBlank(std::vector<std::string> lines) {
  auto blank = [](const std::string& line) { return trimSpace(line).empty(); };
  const auto first = std::find_if_not(lines.begin(), lines.end(), blank);
  // The backward search stops at first, so a list of only blank lines gives an empty result. Blank
  // lines inside the text stay: "", "a", "", "b", " " becomes "a", "", "b".
  const auto last = std::find_if_not(lines.rbegin(), std::make_reverse_iterator(first), blank).base();
  return {first, last};
}

std::string IssueTemplate::clean(std::string_view text) {
  std::string out;
  bool firstLine = true;
  for (const auto& line : trimBlank(splitLines(lf(text)))) {
    if (!firstLine) out.push_back('\n');
    out += withoutTrailingCR(line);
    firstLine = false;
  }
  return out;
}

std::string quoteJoin(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) {
    // Testing out for emptiness is enough to place separators, since even an empty text adds its
    // two quotes.
    if (!out.empty()) out += ", ";
    out += JSchema::goQuote(text);
  }
  return out;
}

std::expected<IssueTemplate, IssueDraftError> IssueTemplate::init(std::string_view bytes) {
  // Line ends are unified and trailing line feeds removed before splitting, so the final newline
  // of a file does not add an empty last line.
  std::string text = lf(text::isValidUTF8(bytes) ? std::string(bytes) : text::repairUTF8(bytes));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  IssueTemplate tmpl;
  for (const auto& line : splitLines(text)) tmpl.lines_.emplace_back(withoutTrailingCR(line));
  for (std::size_t i = 0; i < tmpl.lines_.size(); ++i) {
    const std::string& line = tmpl.lines_[i];
    // The space is part of the match, so "### x" and a bare "##" are ordinary lines.
    if (!line.starts_with("## ")) continue;
    std::string name(trimSpace(std::string_view(line).substr(3)));
    // Names must be unique because fields are looked up by name.
    if (name.empty() || std::ranges::find(tmpl.fields_, name) != tmpl.fields_.end())
      return std::unexpected(IssueDraftError{"template heading " + JSchema::goQuote(line) + " is empty or repeated"});
    tmpl.fields_.push_back(std::move(name));
    // Pushed together with the name, so index k means the same field in fields_ and headingLines_.
    tmpl.headingLines_.push_back(i);
  }
  if (tmpl.fields_.empty()) return std::unexpected(IssueDraftError{"template has no field heading"});
  return tmpl;
}

IssueTemplate::Blocks IssueTemplate::blocks() const {
  Blocks blocks;
  // front() relies on init having refused a template without headings.
  blocks.head = trimBlank(slice(lines_, 0, headingLines_.front()));
  for (std::size_t k = 0; k < headingLines_.size(); ++k) {
    const std::size_t end = k + 1 < headingLines_.size() ? headingLines_[k + 1] : lines_.size();
    blocks.fixed.push_back(trimBlank(slice(lines_, headingLines_[k] + 1, end)));
  }
  return blocks;
}

}  // namespace quv::workflow
