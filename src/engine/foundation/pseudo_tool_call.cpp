/*
 * Tells whether a text contains tool call markup, and whether a provider's error says that tools
 * are not supported. looksLikePseudoToolCall first removes fenced blocks, block quotes and code
 * spans, so markup that is only quoted does not count, and then searches with a pattern compiled
 * once. The error test is independent of this: it collects codes from the JSON body of an HTTP 400
 * and compares them with one known code.
 */
#include "engine/foundation/pseudo_tool_call.h"

#include <memory>

#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/json/json_value.h"

namespace quv {

namespace pseudo_tool_call {

namespace {

// The fence character when the line opens or closes a fence: at most three leading spaces, then three
// backticks or three tildes.
std::optional<char> fenceCharacter(std::string_view line) {
  std::size_t spaces = line.find_first_not_of(' ');
  // npos must be ruled out first, as npos + 3 wraps round. The size test keeps line[spaces + 2] in
  // range: "  ~~~" has 2 spaces and size 5, so 5 < 5 is false and it passes.
  if (spaces == std::string_view::npos || spaces > 3 || line.size() < spaces + 3) return std::nullopt;
  char c = line[spaces];
  if ((c != '`' && c != '~') || line[spaces + 1] != c || line[spaces + 2] != c) return std::nullopt;
  return c;
}

bool isBlockQuote(std::string_view line) {
  std::size_t spaces = line.find_first_not_of(' ');
  return spaces != std::string_view::npos && spaces <= 3 && line[spaces] == '>';
}

// Removes every backtick-delimited span on the line, left to right, without overlaps.
std::string withoutCodeSpans(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '`') {
      std::size_t close = line.find('`', i + 1);
      // A backtick without a partner is copied as ordinary text.
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    out += line[i++];
  }
  return out;
}

void appendCode(std::vector<std::string>& codes, const JSONValue& object, std::string_view key) {
  if (const JSONValue* member = object.find(key)) {
    if (const std::string* s = member->asString()) codes.push_back(*s);
  }
}

}  // namespace

std::string withoutQuotedParts(std::string_view text) {
  std::string out;
  std::optional<char> openFence;
  bool first = true;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    std::erase(line, '\r');
    std::optional<char> fence = fenceCharacter(line);
    bool keep = false;
    if (openFence) {
      // Only the same character closes a fence, so a ~~~ line inside a backtick block stays
      // content. A fence left open drops all the text after it.
      if (fence == openFence) openFence.reset();
    } else if (fence) {
      openFence = fence;
    } else if (!isBlockQuote(line)) {
      keep = true;
    }
    if (keep) {
      // out.empty() would not do in place of first: a kept first line can be empty and still needs
      // its line break.
      if (!first) out += '\n';
      out += withoutCodeSpans(line);
      first = false;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::vector<std::string> errorCodes(std::string_view body) {
  std::vector<std::string> codes;
  auto parsed = JSONValue::parse(body);
  if (!parsed || !parsed->isObject()) return codes;
  appendCode(codes, *parsed, "code");
  appendCode(codes, *parsed, "type");
  if (const JSONValue* error = parsed->find("error")) {
    if (const std::string* s = error->asString()) {
      codes.push_back(*s);
    } else if (error->isObject()) {
      appendCode(codes, *error, "code");
      appendCode(codes, *error, "type");
    }
  }
  // isToolsNotSupported compares exactly, so letter case and outer blanks are evened out here.
  for (std::string& code : codes) code = text::lowercased(text::trim(code, text::TrimSet::spacesAndTabs));
  return codes;
}

bool isToolsNotSupported(std::optional<int> status, std::string_view body) {
  // A missing status also differs from 400 and gives false.
  if (status != 400) return false;
  for (const std::string& code : errorCodes(body)) {
    if (code == toolsNotSupportedCode) return true;
  }
  return false;
}

bool isToolsNotSupported(const ModelError& error) {
  const ProviderError* provider = error.provider();
  if (!provider) return false;
  const auto* http = std::get_if<ProviderError::Http>(&provider->value);
  return http && isToolsNotSupported(http->status, http->body);
}

}  // namespace pseudo_tool_call

bool looksLikePseudoToolCall(std::string_view text) {
  // Compiled on the first call and then shared. If compiling fails, the pointer stays null and
  // every call answers false.
  static const std::shared_ptr<const Regex> pattern = [] {
    auto compiled = Regex::compile(pseudo_tool_call::tagPattern, RegexOptions{.caseInsensitive = true});
    return compiled ? *compiled : nullptr;
  }();
  // Every form of the markup starts with "<": a text without one is not copied to be searched.
  if (!pattern || text.find('<') == std::string_view::npos) return false;
  auto found = pattern->matchesAnywhere(pseudo_tool_call::withoutQuotedParts(text));
  // A search that gives no result counts as no match.
  return found && *found;
}

}  // namespace quv
