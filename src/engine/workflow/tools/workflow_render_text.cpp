// The text pieces of the pack renderings: widths, tables, sizes, versions and the pack line.
#include <fmt/format.h>

#include <algorithm>

#include "engine/base/text.h"
#include "engine/workflow/pack/workflow_pack_embedded.h"
#include "engine/workflow/tools/workflow_render.h"

namespace quv::workflow::WorkflowRender {
namespace {

// The ranges of scalars a terminal shows two columns wide.
constexpr std::pair<char32_t, char32_t> kWide[] = {
    {0x1100, 0x115F}, {0x2E80, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6},
};

// Both ends of a range count as inside: U+AC00 and U+D7A3 are wide, U+D7A4 is not.
bool wide(char32_t scalar) {
  return std::ranges::any_of(kWide, [scalar](const auto& range) {
    return scalar >= range.first && scalar <= range.second;
  });
}

}  // namespace

// The results are the words of kindNames, so the list command that findError suggests uses a
// listed name.
std::string pluralName(std::string_view kind) {
  if (kind == "registry" || kind == "seed" || kind == "label-policy") return std::string(kind);
  return std::string(kind) + "s";
}

const std::map<std::string, std::string, std::less<>>& knownIssueNames() {
  // A local static is built once even when several threads call first, and is never changed
  // afterwards, so the returned reference stays valid for callers on any thread.
  static const std::map<std::string, std::string, std::less<>> names = {
      {"missing_ref", "배포에 없음"},
      {"stale_version_ref", "낡은 버전 참조"},
      {"schema_id_mismatch", "$id 이름 다름"},
      {"version_mismatch", "버전 다름"},
  };
  return names;
}

std::size_t displayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t offset = 0; offset < text.size();) {
    const text::ScalarAt at = text::scalarAt(text, offset);
    width += wide(at.scalar) ? 2 : 1;
    // Moves on by at least one byte, so a reported length of 0 cannot make the loop run forever.
    offset += std::max<std::size_t>(at.length, 1);
  }
  return width;
}

// One pass finds the widest cell of each column, a second writes the rows. Rows may differ in
// length. Without rows the result is a single line feed.
std::string table(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t j = 0; j < row.size(); ++j) widths[j] = std::max(widths[j], displayWidth(row[j]));
  }
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) out += '\n';
    const auto& row = rows[i];
    for (std::size_t j = 0; j < row.size(); ++j) {
      out += row[j];
      // The width is the column's maximum, so the subtraction cannot go below zero. In a column 4
      // wide, "절" takes 2 and is followed by 2 + 2 = 4 spaces.
      if (j + 1 < row.size()) out.append(widths[j] - displayWidth(row[j]) + 2, ' ');
    }
  }
  return out + "\n";
}

// 1536 bytes give "1.5KB". KB is the largest unit, so 1048576 gives "1024.0KB".
std::string formatSize(std::int64_t bytes) {
  if (bytes >= 1024) return fmt::format("{:.1f}KB", static_cast<double>(bytes) / 1024.0);
  return std::to_string(bytes) + "B";
}

std::string packLine(const WorkflowPackContent& content) {
  return std::string(WorkflowPackEmbedded::name) + " " + content.version() + " · 보정본 digest " +
         content.packDigest();
}

// "1.2" becomes "1.2*" when corrected; a corrected entry without a version gives "-*".
std::string entryVersion(const WorkflowEntry& entry) {
  std::string out = entry.version && !entry.version->empty() ? *entry.version : "-";
  if (entry.versionCorrected.value_or(false)) out += "*";
  return out;
}

// An entry that had no version before correction shows a phrase saying so on the left of the
// arrow.
std::string versionCorrectionText(const WorkflowEntry& entry) {
  const std::string original =
      entry.originalVersion && !entry.originalVersion->empty() ? *entry.originalVersion : "(원본 registry에 없음)";
  return original + " → " + entry.version.value_or("");
}

}  // namespace quv::workflow::WorkflowRender
