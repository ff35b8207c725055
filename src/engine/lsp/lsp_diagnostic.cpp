/*
 * Turns the JSON diagnostics a language server publishes into plain structs and renders one file's
 * list as a single line of text. `listFrom` is the way in and reads malformed input into default
 * values instead of failing. `summaryLine` and `noticeRow` both go through `render` and differ in
 * prefix, byte limit and trimming.
 */
#include "engine/lsp/lsp_diagnostic.h"

#include <algorithm>
#include <string>

#include "engine/base/text.h"
#include "engine/json/json_members.h"

namespace quv {

std::string_view LSPDiagnostic::severityName(std::int64_t severity) {
  switch (severity) {
    case error:
      return "error";
    case warning:
      return "warning";
    case information:
      return "info";
    case hint:
      return "hint";
    default:
      return "diagnostic";
  }
}

namespace {

std::int64_t integer(const JSONValue* value) {
  const double* number = value ? value->asNumber() : nullptr;
  // JSON numbers are doubles, so the conversion saturates: a huge line number ends at the edge of
  // the 64-bit range.
  return number ? json::saturatingInt(*number) : 0;
}

LSPDiagnostic diagnostic(const JSONValue& element) {
  LSPDiagnostic out;
  if (!element.isObject()) return out;
  const JSONValue* range = element.find("range");
  const JSONValue* start = range ? range->find("start") : nullptr;
  out.line = integer(start ? start->find("line") : nullptr);
  out.character = integer(start ? start->find("character") : nullptr);
  out.severity = integer(element.find("severity"));
  out.message = json_members::stringOrEmpty(element, "message");
  out.source = json_members::stringOrEmpty(element, "source");
  return out;
}

std::string render(const LSPFileDiagnostics& file, std::string_view prefix, std::size_t limit, bool trimmed) {
  // With no '/' in the path, `rfind` gives npos and npos + 1 wraps to 0, so the whole path serves
  // as the name.
  if (file.diagnostics.empty()) return std::string(prefix) + file.path.substr(file.path.rfind('/') + 1);
  const LSPDiagnostic& first = file.diagnostics.front();
  std::string label(LSPDiagnostic::severityName(first.severity));
  if (!first.source.empty()) label += ", " + first.source;
  std::string_view message = first.message;
  // Trimming comes before clipping, so surrounding blanks do not use up the byte limit.
  if (trimmed) message = text::trim(message, text::TrimSet::whitespacesAndNewlines);

  std::string line(prefix);
  line += std::string_view(file.path).substr(file.path.rfind('/') + 1);
  line += ':';
  // Servers count lines from 0 and people from 1, so 11 is shown as 12. The largest value stays as
  // it is, because adding 1 would overflow.
  line += std::to_string(first.line + (first.line < INT64_MAX ? 1 : 0));
  line += ": ";
  line += lsp_text::clip(message, limit);
  line += " (" + label + ")";
  if (file.diagnostics.size() > 1) {
    auto count = [&](std::int64_t severity) {
      return std::count_if(file.diagnostics.begin(), file.diagnostics.end(),
                           [severity](const LSPDiagnostic& d) { return d.severity == severity; });
    };
    // The two counts need not add up to the total: an error, a warning and a hint read as 3
    // problems, 1 error, 1 warning.
    line += " \u2014 " + std::to_string(file.diagnostics.size()) + " problem(s) (" +
            std::to_string(count(LSPDiagnostic::error)) + " error(s), " +
            std::to_string(count(LSPDiagnostic::warning)) + " warning(s))";
  }
  return line;
}

}  // namespace

std::vector<LSPDiagnostic> LSPDiagnostic::listFrom(const JSONValue* diagnostics) {
  std::vector<LSPDiagnostic> out;
  const JSONArray* array = diagnostics ? diagnostics->asArray() : nullptr;
  if (array == nullptr) return out;
  out.reserve(array->size());
  for (const JSONValue& element : *array) out.push_back(diagnostic(element));
  return out;
}

std::string LSPFileDiagnostics::summaryLine() const { return render(*this, summaryPrefix, summaryMessageBytes, true); }

std::string LSPFileDiagnostics::noticeRow() const { return render(*this, noticePrefix, noticeMessageBytes, false); }

namespace lsp_text {

std::string clip(std::string_view utf8, std::size_t limit) {
  if (utf8.size() <= limit) return std::string(utf8);
  // The ellipsis is added on top of the limit and takes 3 bytes in UTF-8, so a limit of 200 can
  // give 203.
  return std::string(text::bytePrefix(utf8, limit)) + "\u2026";
}

}  // namespace lsp_text
}  // namespace quv
