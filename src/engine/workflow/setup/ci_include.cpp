// Planning the job file and the include of `.gitlab-ci.yml`. Lines are matched in the decoded text; the new
// file is made of the old bytes with the new ones put in, so bytes that are not UTF-8 survive.
#include <algorithm>

#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/workflow/setup/ci_setup.h"
#include "engine/workflow/setup/ci_yaml.h"

namespace quv::workflow::WorkflowCISetup {
namespace {

constexpr std::string_view kPresent = ".gitlab/ci/workflow.yml 항목이 이미 있다";
constexpr std::string_view kManual =
    "include:가 문자열이나 인라인 목록으로 적혀 있다 — 사람이 `- local: .gitlab/ci/workflow.yml`를 더한다";

// A pattern of this file, compiled once; a pattern that cannot run counts as not matching.
bool matches(std::string_view pattern, std::string_view text, bool multiline = false) {
  auto regex = Regex::compile(pattern, RegexOptions{.multiline = multiline});
  if (!regex) return false;
  auto found = (*regex)->matchesAnywhere(text);
  return found && *found;
}

bool presentLine(std::string_view line) {
  return matches(R"(^\s*-\s*['"]?(?:local:[ \t]*)?['"]?\.gitlab/ci/workflow\.yml['"]?\s*$)", line);
}
bool includeLine(std::string_view line) { return matches(R"(^include:[ \t]*(?:#.*)?$)", line); }
bool includeWithValue(std::string_view text) { return matches(R"(^include:[ \t]*\S)", text, true); }

std::vector<std::string_view> lines(std::string_view text) {
  return text::splitLines(text, text::LineBreaks::everyLineFeed, text::EmptyPieces::keep);
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r\f\v") == std::string_view::npos; }
std::size_t indent(std::string_view line) { return std::min(line.find_first_not_of(" \t"), line.size()); }
// A list item: "- " or "-" and a tab after the indentation, or a hyphen alone.
bool item(std::string_view line) {
  const std::string_view rest = text::trim(line, text::TrimSet::whitespacesAndNewlines);
  return rest.starts_with("- ") || rest.starts_with("-\t") || rest == "-";
}

// Where the new item goes in a block opened at `open`: after the last item of the block's own list (the
// least indented items) and the deeper lines that continue it, with that item's indentation. Items written
// in the first column under "include:" belong to the block.
struct Insertion {
  std::size_t after = 0;
  std::string_view indent = "  ";
};
Insertion insertion(const std::vector<std::string_view>& text, std::size_t open) {
  std::size_t end = open + 1;
  while (end < text.size()) {
    const std::string_view line = text[end];
    if (!blank(line) && line[0] != ' ' && line[0] != '\t' && !item(line)) break;
    ++end;
  }
  std::size_t column = std::string_view::npos;
  for (std::size_t i = open + 1; i < end; ++i) {
    if (item(text[i])) column = std::min(column, indent(text[i]));
  }
  Insertion at{open, "  "};
  if (column == std::string_view::npos) return at;
  std::size_t last = open;
  for (std::size_t i = open + 1; i < end; ++i) {
    if (item(text[i]) && indent(text[i]) == column) last = i;
  }
  at.after = last;
  at.indent = text[last].substr(0, column);
  for (std::size_t i = last + 1; i < end; ++i) {
    if (blank(text[i])) continue;
    if (indent(text[i]) <= column) break;
    at.after = i;
  }
  return at;
}

std::string added(std::string_view raw, const Insertion& at) {
  const std::vector<std::string_view> pieces = lines(raw);
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += '\n';
    out += pieces[i];
    if (i == at.after) out += "\n" + std::string(at.indent) + std::string(includeItem);
  }
  return out;
}

std::string appended(std::string_view raw, std::string_view decoded) {
  std::string out(raw);
  if (!out.ends_with('\n')) out += '\n';
  if (!text::isBlank(decoded)) out += '\n';
  out += includeBlock;
  return out;
}

IncludePlan manual() { return {IncludeAction::manual, std::nullopt, std::string(kManual)}; }

// An edit is kept only when the new text parses with the old include items and the new one.
IncludePlan guarded(IncludeAction action, std::string_view raw, std::string content) {
  if (!CIYaml::addsItem(raw, content)) return manual();
  return {action, std::move(content), ""};
}

}  // namespace

JobState planJob(const std::optional<std::string>& bytes) {
  if (!bytes) return JobState::create;
  return *bytes == jobContent() ? JobState::exists : JobState::differs;
}

IncludePlan planInclude(const std::optional<std::string>& bytes) {
  if (!bytes) return {IncludeAction::createFile, std::string(includeBlock), ""};
  const std::string decoded = text::repairUTF8(*bytes);
  const std::vector<std::string_view> text = lines(decoded);
  if (std::any_of(text.begin(), text.end(), presentLine)) return {IncludeAction::present, std::nullopt, std::string(kPresent)};
  const auto open = std::find_if(text.begin(), text.end(), includeLine);
  if (open != text.end()) {
    return guarded(IncludeAction::add, *bytes, added(*bytes, insertion(text, static_cast<std::size_t>(open - text.begin()))));
  }
  if (includeWithValue(decoded)) return manual();
  return guarded(IncludeAction::appendBlock, *bytes, appended(*bytes, decoded));
}

std::string_view rawText(JobState state) {
  switch (state) {
    case JobState::create: return "create";
    case JobState::exists: return "exists";
    case JobState::differs: return "differs";
  }
  return "";
}

std::string_view rawText(IncludeAction action) {
  switch (action) {
    case IncludeAction::createFile: return "create-file";
    case IncludeAction::appendBlock: return "append-block";
    case IncludeAction::add: return "add";
    case IncludeAction::present: return "present";
    case IncludeAction::manual: return "manual";
  }
  return "";
}

std::optional<JobState> jobStateFromText(std::string_view text) {
  for (JobState state : {JobState::create, JobState::exists, JobState::differs}) {
    if (rawText(state) == text) return state;
  }
  return std::nullopt;
}

std::optional<IncludeAction> includeActionFromText(std::string_view text) {
  for (IncludeAction action : {IncludeAction::createFile, IncludeAction::appendBlock, IncludeAction::add,
                               IncludeAction::present, IncludeAction::manual}) {
    if (rawText(action) == text) return action;
  }
  return std::nullopt;
}

std::string_view describe(JobState state) {
  switch (state) {
    case JobState::create: return "새로 만든다(merge request에서 Issue 검증 job)";
    case JobState::exists: return "이미 이 빌드가 쓰는 내용과 같다";
    case JobState::differs: return "있지만 내용이 다르다 — 덮어쓰지 않고 그대로 둔다(사람이 확인한다)";
  }
  return "";
}

std::string describe(const IncludePlan& plan) {
  switch (plan.action) {
    case IncludeAction::createFile: return "없어서 include 한 줄짜리로 만든다";
    case IncludeAction::appendBlock: return "include 블록이 없어 파일 끝에 더한다(기존 job·stage는 그대로)";
    case IncludeAction::add:
      return "이미 있는 include 블록에 `- local: .gitlab/ci/workflow.yml`를 더한다(기존 job·stage는 그대로)";
    case IncludeAction::present: return "이미 `- local: .gitlab/ci/workflow.yml`가 있다";
    case IncludeAction::manual: return plan.detail;
  }
  return "";
}

}  // namespace quv::workflow::WorkflowCISetup
