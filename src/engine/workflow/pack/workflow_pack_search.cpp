// Searching the lines of the pack's documents, and suggesting entries by a part of their names.
#include "engine/base/text.h"
#include "engine/workflow/pack/workflow_pack_content.h"
#include "engine/workflow/pack/workflow_text.h"

namespace quv::workflow {

std::expected<WorkflowSearchResult, WorkflowError> WorkflowPackContent::search(
    std::string_view query, const std::optional<std::set<std::string>>& kinds, std::int64_t limit) const {
  const std::string needle = text::lowercased(text::trim(query, text::TrimSet::whitespacesAndNewlines));
  if (needle.empty()) return std::unexpected(WorkflowError::message("empty search query"));
  WorkflowSearchResult result;
  for (const WorkflowEntry& entry : entries_) {
    if (kinds && !kinds->contains(entry.kind)) continue;
    const auto file = applied_.find(entry.path);
    if (file == applied_.end()) {
      return std::unexpected(WorkflowError::message("open " + entry.path + ": file does not exist"));
    }
    const std::string& bytes = file->second;
    const std::string lowered = text::lowercased(text::repairUTF8(bytes));
    std::size_t at = lowered.find(needle);
    // No line holds a line feed, so a query with one matches the document at most, never a line.
    if (at == std::string::npos || needle.find('\n') != std::string::npos) continue;
    // Case mapping and repair keep every line feed and make none, so line n of the lower-cased document is
    // line n of the document lower-cased: the matches are counted on the lower-cased text at once, and a line
    // and the sections are made only for a hit that is kept.
    const bool markdown = WorkflowText::isMarkdown(entry.path);
    std::optional<std::vector<WorkflowSection>> sections;
    std::int64_t line = 1;
    std::size_t counted = 0;       // lower-cased text before `counted` has `line - 1` line feeds
    std::size_t lineStart = 0;     // the start of `line` in the document's own bytes
    while (at != std::string::npos) {
      for (std::size_t lf = lowered.find('\n', counted); lf != std::string::npos && lf < at;
           lf = lowered.find('\n', lf + 1)) {
        ++line;
        lineStart = bytes.find('\n', lineStart) + 1;
        counted = lf + 1;
      }
      ++result.total;
      if (limit <= 0 || static_cast<std::int64_t>(result.hits.size()) < limit) {
        std::string_view own(bytes);
        own = own.substr(lineStart, std::min(own.find('\n', lineStart), own.size()) - lineStart);
        if (own.ends_with('\r')) own.remove_suffix(1);
        WorkflowHit hit{entry.kind, entry.id, entry.path, line, {}, {}, text::repairUTF8(own)};
        if (markdown && !sections) sections = WorkflowText::sections(bytes);
        if (const auto section = sections ? WorkflowText::sectionAt(*sections, line) : std::nullopt) {
          hit.section = section->number;
          hit.sectionTitle = section->title;
        }
        result.hits.push_back(std::move(hit));
      }
      const std::size_t next = lowered.find('\n', at);
      if (next == std::string::npos) break;
      at = lowered.find(needle, next + 1);
    }
  }
  return result;
}

std::vector<WorkflowEntry> WorkflowPackContent::suggest(const std::vector<WorkflowEntry>& entries,
                                                        std::string_view text, std::size_t max) {
  const std::string needle = text::lowercased(text::trim(text, text::TrimSet::whitespacesAndNewlines));
  std::vector<WorkflowEntry> out;
  if (needle.empty()) return out;
  const auto holds = [&](std::string_view name) { return text::lowercased(name).find(needle) != std::string::npos; };
  for (const WorkflowEntry& entry : entries) {
    bool match = holds(entry.id) || holds(entry.path);
    if (!match && entry.aliases) {
      for (const std::string& alias : *entry.aliases) match = match || holds(alias);
    }
    if (match) out.push_back(entry);
    if (out.size() == max) break;
  }
  return out;
}

}  // namespace quv::workflow
