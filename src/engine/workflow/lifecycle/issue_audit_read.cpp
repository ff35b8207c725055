#include <charconv>
#include <cstring>

#include "engine/base/regex.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/lifecycle/issue_audit.h"

namespace quv::workflow::IssueAudit {
namespace {

// A fixed pattern; it always compiles.
std::shared_ptr<const Regex> compiled(const char* pattern, RegexOptions options) {
  return *Regex::compile(pattern, options);
}

const Regex& closing() {
  static const auto re = compiled(
      "(?<![A-Za-z0-9_])(?:clos(?:e[sd]?|ing)|fix(?:e[sd]|ing)?|resolv(?:e[sd]?|ing)|implement(?:s|ed|ing)?):? +"
      "(?:issues? +)?(#[0-9]+(?:(?:, *| +and +)#[0-9]+)*)",
      {.caseInsensitive = true});
  return *re;
}

const Regex& issueRef() {
  static const auto re = compiled("#([0-9]+)", {});
  return *re;
}

}  // namespace

std::size_t occurrences(std::string_view text, std::string_view marker) {
  if (marker.empty() || marker.size() > text.size()) return 0;
  std::size_t count = 0;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (static_cast<std::size_t>(end - at) >= marker.size()) {
    const void* found = ::memmem(at, static_cast<std::size_t>(end - at), marker.data(), marker.size());
    if (found == nullptr) break;
    ++count;
    at = static_cast<const char*>(found) + marker.size();
  }
  return count;
}

std::optional<std::string_view> blockText(std::string_view body) {
  const std::size_t start = body.find(kStartMarker);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t from = start + kStartMarker.size();
  const std::size_t end = body.find(kEndMarker, from);
  if (end == std::string_view::npos) return std::nullopt;
  // The pattern's lazy group and the white space around it: the text up to the first end marker, without
  // the tabs, line feeds, form feeds, carriage returns and spaces at either end.
  constexpr std::string_view space = "\t\n\f\r ";
  std::string_view inner = body.substr(from, end - from);
  const std::size_t first = inner.find_first_not_of(space);
  if (first == std::string_view::npos) return inner.substr(inner.size());
  inner.remove_prefix(first);
  inner.remove_suffix(inner.size() - inner.find_last_not_of(space) - 1);
  return inner;
}

std::optional<JObject> record(const gitlab::Note& note) {
  if (note.system || note.updatedAt != note.createdAt) return std::nullopt;
  // With exactly one start marker the block matches at most once, so counting first gives the same
  // answer as matching first, and a note stuffed with markers costs one pass.
  if (occurrences(note.body, kStartMarker) != 1) return std::nullopt;
  const auto text = blockText(note.body);
  if (!text) return std::nullopt;
  auto value = JSONV::decode(*text);
  if (!value || value->object() == nullptr) return std::nullopt;
  return std::move(*value->object());
}

std::vector<Record> records(const std::vector<gitlab::Note>& notes) {
  std::vector<Record> out;
  for (const auto& n : notes) {
    if (auto object = record(n)) out.push_back({n, std::move(*object)});
  }
  return out;
}

bool closesIssue(std::string_view text, std::int64_t issue) {
  const auto matches = closing().findAll(text, 0);
  if (!matches) return false;  // only a text beyond the time limit
  for (const auto& match : *matches) {
    const auto& list = match.groups[1];
    if (!list) continue;
    const std::string_view references = text.substr(list->first, list->second - list->first);
    const auto refs = issueRef().findAll(references, 0);
    if (!refs) continue;
    for (const auto& ref : *refs) {
      const auto& digits = *ref.groups[1];
      std::int64_t number = 0;
      const char* first = references.data() + digits.first;
      const char* last = references.data() + digits.second;
      const auto [end, error] = std::from_chars(first, last, number);
      if (error == std::errc() && end == last && number == issue) return true;
    }
  }
  return false;
}

std::string evidenceBasis(std::int64_t mergeRequest, std::string_view sha) {
  std::string out(kBasisPrefix);
  out += "!";
  out += std::to_string(mergeRequest);
  out += "@";
  out += sha;
  return out;
}

}  // namespace quv::workflow::IssueAudit
