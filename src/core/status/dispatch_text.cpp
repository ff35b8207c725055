#include "core/status/dispatch_text.h"

#include <fmt/format.h>

#include "engine/base/text.h"

namespace quv::dispatch_text {
namespace {

constexpr std::string_view kBlockStart = "<dispatch-request ";
constexpr std::string_view kBlockEnd = "</dispatch-request>\n\n";
constexpr std::string_view kTitle = "\ntitle: ";

bool needsEscape(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const text::ScalarAt s = text::scalarAt(text, at);
    if (s.scalar == U'\t') {
      out += ' ';
    } else if (s.scalar == U'\n') {
      out += " ⏎ ";
    } else if (needsEscape(s.scalar)) {
      out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(s.scalar));
    } else {
      out.append(text.substr(at, s.length));
    }
    at += s.length;
  }
  return out;
}

std::string shown(std::string_view prompt) {
  if (!prompt.starts_with(kBlockStart)) return std::string(prompt);
  const std::size_t end = prompt.find(kBlockEnd);
  if (end == std::string_view::npos) return std::string(prompt);
  const std::string_view block = prompt.substr(0, end);
  std::string_view title;
  if (const std::size_t at = block.find(kTitle); at != std::string_view::npos) {
    title = block.substr(at + kTitle.size());
    title = title.substr(0, title.find_first_of("\r\n"));
  }
  return "받은 요청: " + line(title) + "\n\n" + std::string(prompt.substr(end + kBlockEnd.size()));
}

}  // namespace quv::dispatch_text
