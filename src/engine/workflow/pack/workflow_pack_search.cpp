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
    // Case mapping keeps every line feed and makes none, so the lines of the lower-cased document are the
    // lower-cased lines.
    const std::string lowered = text::lowercased(text::repairUTF8(file->second));
    if (lowered.find(needle) == std::string::npos) continue;
    const std::vector<std::string> foldedLines = WorkflowText::splitLines(lowered);
    const std::vector<std::string> lines = WorkflowText::splitLines(file->second);
    const std::vector<WorkflowSection> sections =
        WorkflowText::isMarkdown(entry.path) ? WorkflowText::sections(lines) : std::vector<WorkflowSection>();
    for (std::size_t i = 0; i < foldedLines.size() && i < lines.size(); ++i) {
      if (foldedLines[i].find(needle) == std::string::npos) continue;
      ++result.total;
      if (limit > 0 && static_cast<std::int64_t>(result.hits.size()) >= limit) continue;
      WorkflowHit hit{entry.kind, entry.id, entry.path, static_cast<std::int64_t>(i + 1), {}, {}, lines[i]};
      if (const auto section = WorkflowText::sectionAt(sections, hit.line)) {
        hit.section = section->number;
        hit.sectionTitle = section->title;
      }
      result.hits.push_back(std::move(hit));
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
