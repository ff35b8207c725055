#include "core/composer/at_files.h"

#include <charconv>

#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/json/json_value.h"
#include "engine/session/session_text.h"

namespace quv::at_files {
namespace {

constexpr std::string_view kHeadPattern =
    R"re(^<referenced-(file|directory) path=("(?:[^"\\]|\\.)*") (lines|entries)="(\d+)"( truncated="true")?>)re";
constexpr std::string_view kHeadStart = "<referenced-";
constexpr std::size_t kHeadWindowUTF16 = 4096;

// The longest prefix of whole scalars that takes at most `units` UTF-16 units.
std::string_view utf16Prefix(std::string_view text, std::size_t units) {
  std::size_t at = 0;
  while (at < text.size()) {
    const text::ScalarAt s = text::scalarAt(text, at);
    const std::size_t width = s.scalar > 0xFFFF ? 2 : 1;
    if (width > units) break;
    units -= width;
    at += s.length;
  }
  return text.substr(0, at);
}

}  // namespace

std::optional<Summary> summary(std::string_view text) {
  // Every user text of a rebuilt transcript is asked: those that cannot hold a head skip the window walk and
  // the pattern's matcher.
  if (!text.starts_with(kHeadStart)) return std::nullopt;
  static const auto head = Regex::compile(kHeadPattern);
  if (!head) return std::nullopt;
  const std::string_view window = utf16Prefix(text, kHeadWindowUTF16);
  const auto found = (*head)->search(window);
  if (!found || !*found || (*found)->begin != 0) return std::nullopt;
  const auto& groups = (*found)->groups;
  auto group = [&](std::size_t i) -> std::string_view {
    if (i >= groups.size() || !groups[i]) return {};
    return window.substr(groups[i]->first, groups[i]->second - groups[i]->first);
  };
  const auto label = JSONValue::parse(group(2));
  if (!label || !label->isString()) return std::nullopt;
  Summary out;
  out.path = *label->asString();
  out.dir = group(1) == "directory";
  const std::string_view digits = group(4);
  std::int64_t count = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  out.count = error == std::errc() && end == digits.data() + digits.size() ? count : 0;
  out.truncated = groups.size() > 5 && groups[5].has_value();
  return out;
}

std::optional<std::string> row(std::string_view text) {
  const std::optional<Summary> head = summary(text);
  if (!head) return std::nullopt;
  std::string out = "⎿ @" + sessiontext::removeControls(head->path);
  const std::string count = std::to_string(head->count);
  if (head->dir) return out + " (" + count + (head->count == 1 ? " entry)" : " entries)");
  if (head->truncated) return out + " (first " + count + " lines)";
  return out + " (" + count + (head->count == 1 ? " line)" : " lines)");
}

}  // namespace quv::at_files
