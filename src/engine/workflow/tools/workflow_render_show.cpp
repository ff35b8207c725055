// One document of the pack with its header, numbered lines and footer, and the lookup errors in the user's words.
#include <algorithm>

#include "engine/base/joined.h"
#include "engine/workflow/pack/workflow_text.h"
#include "engine/workflow/tools/workflow_render.h"

namespace quv::workflow::WorkflowRender {
namespace {

// The most near matches findError lists when a name finds no document.
constexpr std::size_t kSuggestions = 10;

using text::joined;

// The tail of the header's path line for a Markdown document: level-two sections, then level-three
// ones in brackets, so 5 and 12 give " · 절 5(하위 12)".
std::string sectionCount(const std::vector<WorkflowSection>& sections) {
  const WorkflowText::SectionCount count = WorkflowText::countSections(sections);
  return " · 절 " + std::to_string(count.h2) + "(하위 " + std::to_string(count.h3) + ")";
}

// One indented footer row. A kind that knownIssueNames lacks is printed as it stands, so a new
// kind in the pack still shows up, only without its Korean label.
std::string issueLine(const WorkflowKnownIssue& issue) {
  const auto& names = knownIssueNames();
  const auto label = names.find(issue.kind);
  std::string out = "  " + (!issue.line || *issue.line < 1 ? std::string("-") : "L" + std::to_string(*issue.line));
  out += "  " + (label == names.end() ? issue.kind : label->second) + "  " + issue.ref;
  if (issue.detail && !issue.detail->empty()) out += " (" + *issue.detail + ")";
  return out + "\n";
}

std::string numberedLines(const WorkflowDocument& document) {
  const std::size_t width = std::to_string(document.to).size();
  std::string out;
  for (const WorkflowLine& line : document.lines) {
    const std::string number = std::to_string(line.n);
    // The sizes are unsigned, so without this check a number wider than the column would wrap the
    // subtraction into a huge pad.
    if (number.size() < width) out.append(width - number.size(), ' ');
    out += number;
    // An empty line gets its number alone, so the output carries no trailing spaces.
    if (!line.text.empty()) out += "  " + line.text;
    out += "\n";
  }
  return out;
}

}  // namespace

// The first two lines always appear; title, aliases, version notes and correction notes follow
// only when they have something to say. Each line ends in a line feed, so show can append the body
// directly.
std::string header(const WorkflowPackContent& content, const WorkflowDocument& document, const WorkflowEntry& entry,
                   bool original) {
  const bool versionCorrected = entry.versionCorrected.value_or(false);
  std::string out = entry.id;
  // A corrected version is printed even when it is empty: entryVersion then gives "-*", and the
  // starred line further down explains the mark.
  if ((entry.version && !entry.version->empty()) || versionCorrected) out += " " + entryVersion(entry);
  out += " · " + entry.kind + " · " + packLine(content) + "\n";
  out += "경로: " + entry.path + " · " + (original ? "원본(--original, 보정 전)" : "보정본") + " · " +
         std::to_string(document.totalLines) + "줄 · " + formatSize(document.size);
  if (WorkflowText::isMarkdown(entry.path)) out += sectionCount(document.toc);
  out += "\n";
  if (entry.title && !entry.title->empty()) out += "제목: " + *entry.title + "\n";
  if (entry.aliases && !entry.aliases->empty()) out += "별칭: " + joined(*entry.aliases, ", ") + "\n";
  if (versionCorrected) out += "* 버전 보정: registry " + versionCorrectionText(entry) + "\n";
  const std::string version = entry.version.value_or("");
  // The note appears only when both versions are known and differ; a document that states no
  // version, or an entry without one, is no mismatch.
  if (document.headerVersion && !document.headerVersion->empty() && !version.empty() &&
      *document.headerVersion != version) {
    out += "문서 머리 버전: " + *document.headerVersion + " (registry는 " + version + ")\n";
  }
  // An added file takes this branch even if it is also marked corrected. The second note points to
  // --original, so it is left out when that view is already on screen.
  if (entry.added.value_or(false)) {
    out += "보정: quv가 쓴 파일 (원본에 없음)\n";
  } else if (entry.corrected.value_or(false) && !original) {
    out += "보정: 본문이 보정됨 (--original로 보정 전)\n";
  }
  return out;
}

// Titles of level-three sections are indented by two spaces. The title stays the last column
// because table leaves that one unpadded, so long titles add no trailing blanks.
std::string tocText(const std::vector<WorkflowSection>& sections) {
  if (sections.empty()) return "절 없음\n";
  std::vector<std::vector<std::string>> rows{{"절", "줄", "제목"}};
  for (const WorkflowSection& section : sections) {
    rows.push_back({section.number, "L" + std::to_string(section.line) + "-" + std::to_string(section.end),
                    (section.level == 3 ? "  " : "") + section.title});
  }
  return table(rows);
}

// Corrections come first, then the known issues in one of four forms: nothing when total is 0, a
// bare count when `shown` is absent, a note that this range has none when it is empty, or the list
// itself.
std::string footer(const std::vector<WorkflowCorrection>& corrections,
                   const std::optional<std::vector<WorkflowKnownIssue>>& shown, std::int64_t total, bool original) {
  std::string out;
  if (!corrections.empty()) {
    out += std::string(original ? "이 문서의 보정(위 원본에는 적용 안 됨)" : "이 문서의 보정") + " " +
           std::to_string(corrections.size()) + "건:\n";
    for (const WorkflowCorrection& correction : corrections) {
      out += "  " + correction.id + " [" + correction.decision + "] " + correction.reason + "\n";
    }
  }
  if (total == 0) return out;
  const std::string all = std::to_string(total);
  // Absent and empty mean different things here: absent says that no text was shown, empty that
  // the text shown has no issues. Passing an empty vector for a table of contents would wrongly
  // claim the latter.
  if (!shown) return out + "알려진 문제 " + all + "건 (본문·절·줄 범위를 보면 그 범위의 것을 붙인다)\n";
  if (shown->empty()) return out + "알려진 문제: 이 범위에는 없음 (이 문서 전체 " + all + "건)\n";
  const auto count = static_cast<std::int64_t>(shown->size());
  out += "알려진 문제 " + std::to_string(count) + "건 (원문은 그대로 둠";
  // The document's total is added only when the range hides some: 2 shown of 5 reads "2건 (원문은 그대로
  // 둠, 이 문서 전체 5건)".
  if (count != total) out += ", 이 문서 전체 " + all + "건";
  out += "):\n";
  for (const WorkflowKnownIssue& issue : *shown) out += issueLine(issue);
  return out;
}

// Both the lookup and the read in show pass their errors through here. A missing or ambiguous name
// is reworded in Korean, with candidates where there are some; a plain message is returned as it
// is, apart from the one about sections.
WorkflowError findError(const WorkflowError& error, const std::vector<std::string>& kinds,
                        const std::vector<WorkflowEntry>& scoped) {
  if (const auto* missing = std::get_if<WorkflowError::NotFound>(&error.error)) {
    // A NotFound about anything but a document is worded as a missing section, so a new value of
    // `what` needs its own branch here.
    if (missing->what != "document") {
      return WorkflowError::message("\"" + missing->name + "\"에 맞는 절이 없다. 목차는 --toc");
    }
    std::string text = "\"" + missing->name + "\"에 맞는 문서가 없다 (종류 " + joined(kinds, ",") + ")";
    // Suggestions come from the scoped entries only, so a near match of a kind that was not asked
    // for is not offered.
    const std::vector<WorkflowEntry> similar = WorkflowPackContent::suggest(scoped, missing->name, kSuggestions);
    if (similar.empty()) {
      // front() on an empty vector is undefined, hence the check. With several kinds the hint
      // names just the first.
      text += ". 목록은 quv workflow list " + (kinds.empty() ? std::string() : pluralName(kinds.front()));
    } else {
      std::vector<std::string> names;
      for (const WorkflowEntry& entry : similar) names.push_back(entry.kind + " " + entry.id);
      text += ". 비슷한 것:\n  " + joined(names, "\n  ");
    }
    return WorkflowError::message(std::move(text));
  }
  if (const auto* many = std::get_if<WorkflowError::Ambiguous>(&error.error)) {
    return WorkflowError::message("\"" + many->name + "\"에 맞는 " + (many->what == "section" ? "절" : "문서") +
                                  " 후보가 " + std::to_string(many->candidates.size()) +
                                  "개다. 하나를 골라 다시 적는다:\n  " + joined(many->candidates, "\n  "));
  }
  // std::get throws if the error holds another alternative, so one added to WorkflowError must be
  // handled above this line.
  const auto& message = std::get<WorkflowError::Message>(error.error);
  // The case is recognised by its English wording. If that text changes where it is produced, the
  // error still reaches the user, but untranslated.
  if (message.text.starts_with("only Markdown files have sections")) {
    return WorkflowError::message("Markdown 문서만 절이 있다. 통째로 보거나 --lines를 쓴다");
  }
  return error;
}

// Finds the entry within the scope, reads the wanted part, then joins header, body and footer.
// With toc the body is the section table, otherwise the numbered lines, headed by the section or
// range when one was asked for.
std::expected<std::string, WorkflowError> show(const WorkflowPackContent& content,
                                               const std::vector<std::string>& kinds, std::string_view name,
                                               bool toc, const std::optional<std::string>& section,
                                               const std::optional<std::string>& lines, bool original) {
  // Two or more kinds bring the seed files into the lookup; with a single kind the seed argument
  // stays false.
  const std::vector<WorkflowEntry> scoped = scope(content, kinds, kinds.size() >= 2);
  const auto found = content.find(name, &scoped);
  if (!found) return std::unexpected(findError(found.error(), kinds, scoped));
  const WorkflowEntry& entry = *found;
  // Checked before reading, so the user learns why there is no original instead of getting a read
  // error.
  if (original && entry.added.value_or(false)) {
    return std::unexpected(WorkflowError::message(entry.id + "는 quv가 쓴 파일이라 보정 전 원본이 없다"));
  }
  const auto document = content.read(entry, toc, section, lines, original);
  if (!document) return std::unexpected(findError(document.error(), kinds, scoped));

  const auto total = static_cast<std::int64_t>(std::ranges::count_if(content.knownIssues(), [&](const auto& issue) {
    return issue.path == entry.path && (!issue.line || *issue.line >= 0);
  }));
  std::string out = header(content, *document, entry, original);
  // Left without a value for a table of contents, which makes the footer give only the count.
  std::optional<std::vector<WorkflowKnownIssue>> shown;
  if (toc) {
    out += tocText(document->toc);
  } else {
    // Uses the range that was really read, not the one asked for, so the issues match the lines
    // printed below.
    shown = content.issues(entry.path, document->from, document->to);
    // A section's own heading wins over the range heading; a whole document gets neither.
    if (document->section) {
      const WorkflowSection& read = *document->section;
      out += "§" + read.number + " " + read.title + " (L" + std::to_string(read.line) + "-" +
             std::to_string(read.end) + ")\n";
    } else if (lines) {
      out += "L" + std::to_string(document->from) + "-" + std::to_string(document->to) + "\n";
    }
    out += numberedLines(*document);
  }
  return out + footer(content.corrections(entry.path), shown, total, original);
}

}  // namespace quv::workflow::WorkflowRender
