// Finding one document of the pack by name and reading it, with its known issues and corrections.
#include <algorithm>
#include <functional>

#include "engine/base/text.h"
#include "engine/workflow/pack/workflow_pack_content.h"
#include "engine/workflow/pack/workflow_text.h"

namespace quv::workflow {
namespace {

// Compares ranges directly, so neither the locale nor a negative char from a UTF-8 byte matters,
// as it would with std::isalpha.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool contains(const std::vector<std::string>& names, std::string_view key) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

WorkflowError missingFile(const std::string& path) {
  return WorkflowError::message("open " + path + ": file does not exist");
}

}  // namespace

// Derives the shorter names an id can be asked for by. An id with a slash gives its last segment,
// with and without extension: "docs/guide.md" gives "guide.md" and "guide". Any other id gives the
// rest after each dot that a letter follows: "flow.v2.1.review" gives "v2.1.review" and "review",
// while the dot before the 1 gives nothing.
std::vector<std::string> WorkflowPackContent::shortNames(std::string_view id) {
  std::vector<std::string> names;
  if (id.find('/') != std::string_view::npos) {
    std::string_view last;
    for (std::size_t start = 0; start <= id.size();) {
      const std::size_t slash = std::min(id.find('/', start), id.size());
      // Empty segments are passed over, so for "x/guide/" the last one stays "guide".
      if (slash > start) last = id.substr(start, slash - start);
      start = slash + 1;
    }
    names.emplace_back(last);
    const std::size_t dot = last.rfind('.');
    // A leading or trailing dot starts no extension: ".env" and "notes." are kept whole only.
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < last.size()) names.emplace_back(last.substr(0, dot));
    return names;
  }
  // Written as i + 1 < size so that an empty id does not wrap around and id[i + 1] stays in range.
  for (std::size_t i = 0; i + 1 < id.size(); ++i) {
    if (id[i] == '.' && isAsciiLetter(id[i + 1])) names.emplace_back(id.substr(i + 1));
  }
  return names;
}

std::expected<WorkflowEntry, WorkflowError> WorkflowPackContent::find(std::string_view name,
                                                                      const std::vector<WorkflowEntry>* among) const {
  // Only the ends are trimmed; the comparisons below are exact and case-sensitive, and the errors
  // quote the trimmed name.
  const std::string key(text::trim(name, text::TrimSet::whitespacesAndNewlines));
  const std::vector<WorkflowEntry>& list = among ? *among : entries_;
  const auto byIdOrPath = [&](const WorkflowEntry& e) { return e.id == key || e.path == key; };
  const auto byAlias = [&](const WorkflowEntry& e) { return e.aliases && contains(*e.aliases, key); };
  const auto byShortName = [&](const WorkflowEntry& e) { return contains(shortNames(e.id), key); };
  // The rules run from strongest to weakest, and the first with a match decides. If "review" is
  // the id of one entry and an alias of another, the first is returned without an ambiguity. The
  // std::function wrappers give three different lambda types the one type the list needs.
  for (const auto& rule : {std::function<bool(const WorkflowEntry&)>(byIdOrPath),
                           std::function<bool(const WorkflowEntry&)>(byAlias),
                           std::function<bool(const WorkflowEntry&)>(byShortName)}) {
    std::vector<const WorkflowEntry*> selected;
    for (const WorkflowEntry& e : list) {
      if (rule(e)) selected.push_back(&e);
    }
    if (selected.size() == 1) return *selected.front();
    if (selected.empty()) continue;
    std::vector<std::string> candidates;
    for (const WorkflowEntry* e : selected) candidates.push_back(e->kind + " " + e->id);
    // Several matches end the search here; a weaker rule is not tried to settle them.
    return std::unexpected(WorkflowError::ambiguous("document", key, std::move(candidates)));
  }
  return std::unexpected(WorkflowError::notFound("document", key));
}

std::expected<WorkflowDocument, WorkflowError> WorkflowPackContent::read(const WorkflowEntry& entry, bool toc,
                                                                         const std::optional<std::string>& section,
                                                                         const std::optional<std::string>& lines,
                                                                         bool original) const {
  if (int(toc) + int(section.has_value()) + int(lines.has_value()) > 1) {
    return std::unexpected(WorkflowError::message("choose one of the table of contents, a section or a line range"));
  }
  const std::string* bytes = data(entry.path, original);
  if (!bytes) return std::unexpected(missingFile(entry.path));
  const std::vector<std::string> split = WorkflowText::splitLines(*bytes);
  WorkflowDocument document;
  document.entry = entry;
  document.size = static_cast<std::int64_t>(bytes->size());
  document.totalLines = static_cast<std::int64_t>(split.size());
  // Line numbers are 1-based and both ends are included. This default covers the whole document
  // and stands unless a section or a line range replaces it.
  WorkflowText::LineRange range{1, document.totalLines};
  if (WorkflowText::isMarkdown(entry.path)) {
    document.toc = WorkflowText::sections(split);
    const auto fields = WorkflowText::headerFields(*bytes);
    if (const auto version = fields.find("Version"); version != fields.end()) document.headerVersion = version->second;
    // Returns before any line is copied, so `from` and `to` stay 0 and `lines` stays empty.
    if (toc) return document;
    if (section) {
      auto found = WorkflowText::findSection(document.toc, *section);
      if (!found) return std::unexpected(found.error());
      // The bounds must be read before the section is moved into the document on the next line.
      range = {found->line, found->end};
      document.section = std::move(*found);
    }
  } else if (toc || section) {
    return std::unexpected(
        WorkflowError::message("only Markdown files have sections; read the whole file or use a line range"));
  }
  if (lines) {
    auto parsed = WorkflowText::parseLineRange(*lines, document.totalLines);
    if (!parsed) return std::unexpected(parsed.error());
    range = *parsed;
  }
  // With no lines the default range would be 1 to 0; skipping the block leaves 0 and 0 instead.
  if (!split.empty()) {
    document.from = range.from;
    document.to = range.to;
    // Line n sits at index n - 1, so a range of 5 to 8 copies split[4] to split[7]. The range must
    // lie within 1 and totalLines, since the index is not checked here.
    for (std::int64_t n = range.from; n <= range.to; ++n) document.lines.push_back({n, split[n - 1]});
  }
  return document;
}

std::vector<WorkflowKnownIssue> WorkflowPackContent::issues(std::string_view path, std::int64_t from,
                                                            std::int64_t to) const {
  std::vector<WorkflowKnownIssue> out;
  for (const WorkflowKnownIssue& issue : knownIssues_) {
    if (issue.path != path) continue;
    const bool anyLine = !issue.line || *issue.line == 0;
    if (anyLine || (*issue.line >= from && (to <= 0 || *issue.line <= to))) out.push_back(issue);
  }
  return out;
}

// Matches keep the order of the correction file; a path without corrections gives an empty list,
// not an error.
std::vector<WorkflowCorrection> WorkflowPackContent::corrections(std::string_view path) const {
  std::vector<WorkflowCorrection> out;
  for (const WorkflowCorrection& correction : corrections_) {
    if (correction.target == path) out.push_back(correction);
  }
  return out;
}

}  // namespace quv::workflow
