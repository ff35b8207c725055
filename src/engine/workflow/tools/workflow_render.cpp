// Kinds, scopes, listings and searches of the pack renderings.
#include "engine/workflow/tools/workflow_render.h"

#include <algorithm>
#include <set>

#include "engine/base/text.h"
#include "engine/workflow/pack/workflow_text.h"

namespace quv::workflow::WorkflowRender {
namespace {

constexpr std::string_view kTemplatePrefix = ".gitlab/issue_templates/";
// The longest piece of a matching line that search shows, in characters.
constexpr std::size_t kHitCharacters = 200;

bool has(const std::vector<std::string>& kinds, std::string_view kind) {
  return std::ranges::find(kinds, kind) != kinds.end();
}

// The template name of a seed file stored as an issue template: "a" of ".gitlab/issue_templates/a.md".
std::optional<std::string> templateName(std::string_view path) {
  if (!path.starts_with(kTemplatePrefix)) return std::nullopt;
  const std::string_view rest = path.substr(kTemplatePrefix.size());
  // Only files directly in the template folder count, so "x/a.md" is refused. The size test drops
  // a bare ".md", which would give an empty name.
  if (!rest.ends_with(".md") || rest.size() < 4 || rest.find('/') != std::string_view::npos) return std::nullopt;
  return std::string(rest.substr(0, rest.size() - 3));
}

}  // namespace

// Returns a list because "all" stands for several kinds; a single kind gives a list of one. Case
// and outer blanks do not matter, and the error repeats the text in its lowercased, trimmed form.
std::expected<std::vector<std::string>, WorkflowError> parseKind(std::string_view text) {
  const std::string wanted = text::lowercased(text::trim(text, text::TrimSet::whitespacesAndNewlines));
  // The last element of kinds is left out of "all", so the order of that array matters: a kind
  // appended at its end would take that place.
  if (wanted == "all") return std::vector<std::string>(kinds.begin(), kinds.end() - 1);
  for (std::string_view kind : kinds) {
    if (wanted == kind || wanted == pluralName(kind) || (kind == "registry" && wanted == "registries") ||
        (kind == "label-policy" && wanted == "label-policies")) {
      return std::vector<std::string>{std::string(kind)};
    }
  }
  return std::unexpected(WorkflowError::message("모르는 종류 \"" + wanted + "\" (쓸 수 있는 것: " +
                                                std::string(kindNames) + "|all)"));
}

// Entries that match directly come first, in pack order; seed files shown as templates follow
// after them.
std::vector<WorkflowEntry> scope(const WorkflowPackContent& content, const std::vector<std::string>& kinds,
                                 bool seed) {
  std::vector<WorkflowEntry> out;
  for (const WorkflowEntry& entry : content.entries()) {
    if (has(kinds, entry.kind) || (seed && entry.kind == "seed")) out.push_back(entry);
  }
  // Seed files that are issue templates are added under "template" only when seeds are not listed
  // themselves. Otherwise the same file would appear twice.
  if (!has(kinds, "template") || seed || has(kinds, "seed")) return out;
  for (const WorkflowEntry& entry : content.entries()) {
    if (entry.kind != "seed") continue;
    if (std::optional<std::string> name = templateName(entry.path)) {
      // The copy gets a new kind and ID but keeps its path, by which list finds the text:
      // ".gitlab/issue_templates/bug.md" becomes the template "bug".
      WorkflowEntry copy = entry;
      copy.kind = "template";
      copy.id = std::move(*name);
      out.push_back(std::move(copy));
    }
  }
  return out;
}

std::expected<std::string, WorkflowError> list(const WorkflowPackContent& content,
                                               const std::vector<std::string>& kinds, bool seed) {
  const std::vector<WorkflowEntry> entries = scope(content, kinds, seed);
  // The views point into entries, which must stay unchanged while the set is in use.
  std::set<std::string_view> distinct;
  for (const WorkflowEntry& entry : entries) distinct.insert(entry.kind);
  // The kinds actually found are counted, not those asked for: a request for several kinds that
  // yields only templates gets no kind column. The header and every row use this same flag, so
  // their columns line up.
  const bool several = distinct.size() >= 2;

  std::vector<std::vector<std::string>> rows;
  rows.push_back({"ID", "버전", "절", "크기", "보정", "제목"});
  if (several) rows.back().insert(rows.back().begin(), "종류");
  std::string notes;
  for (const WorkflowEntry& entry : entries) {
    std::string sections = "-";
    if (WorkflowText::isMarkdown(entry.path)) {
      const auto text = content.applied().find(entry.path);
      // A listed Markdown entry without its text fails the whole listing instead of showing a
      // wrong section count.
      if (text == content.applied().end()) {
        return std::unexpected(WorkflowError::message("open " + entry.path + ": file does not exist"));
      }
      sections = std::to_string(WorkflowText::countSections(WorkflowText::sections(text->second)).h2);
    }
    // The added mark wins when an entry is both added and corrected; an unset flag counts as
    // false.
    const char* mark = entry.added.value_or(false) ? "quv 작성" : entry.corrected.value_or(false) ? "본문" : "-";
    std::vector<std::string> row;
    if (several) row.push_back(entry.kind);
    row.insert(row.end(), {entry.id, entryVersion(entry), sections, formatSize(entry.size), mark,
                           entry.title && !entry.title->empty() ? *entry.title : "-"});
    rows.push_back(std::move(row));
    // Notes are collected apart and printed after the total, so they do not break up the table.
    if (entry.versionCorrected.value_or(false)) {
      notes += "* 버전 보정: " + entry.id + " " + versionCorrectionText(entry) + "\n";
    }
  }
  return table(rows) + std::to_string(entries.size()) + "개 · " + packLine(content) + "\n" + notes;
}

std::expected<std::string, WorkflowError> search(const WorkflowPackContent& content, std::string_view query,
                                                 const std::vector<std::string>& kinds, std::int64_t limit,
                                                 bool seed) {
  // As a set, the kinds may repeat without effect, and adding "seed" twice does no harm.
  std::set<std::string> searched(kinds.begin(), kinds.end());
  if (seed) searched.insert("seed");
  const auto found = content.search(query, searched, limit);
  if (!found) return std::unexpected(found.error());
  std::string out;
  for (const WorkflowHit& hit : found->hits) {
    out += hit.id + ":" + std::to_string(hit.line);
    if (hit.section && !hit.section->empty()) out += " §" + *hit.section + " " + hit.sectionTitle.value_or("");
    // Trimmed before it is cut, so indentation does not use up the character limit.
    out += " | " + text::ellipsized(text::trim(hit.text, text::TrimSet::whitespacesAndNewlines), kHitCharacters);
    out += "\n";
  }
  const auto shown = static_cast<std::int64_t>(found->hits.size());
  // With 57 matches and 20 hits returned, the line names both numbers and the option for more;
  // with 20 of 20 it names only the total. Each form ends in a separator because the pack line
  // follows.
  if (found->total == 0) {
    out += "찾은 줄 없음: \"" + std::string(query) + "\" · ";
  } else if (shown < found->total) {
    out += std::to_string(found->total) + "줄 중 " + std::to_string(shown) + "줄 보임 (--limit으로 더 보기) · ";
  } else {
    out += std::to_string(found->total) + "줄 · ";
  }
  return out + packLine(content) + "\n";
}

}  // namespace quv::workflow::WorkflowRender
