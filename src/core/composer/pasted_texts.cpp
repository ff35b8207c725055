/*
 * Cleans pasted text, swaps a long paste for a bracketed placeholder and later swaps it back. The
 * add method measures the cleaned text, then either returns it or stores it in texts_ under a
 * placeholder numbered from seq_. The expand method looks placeholders up by their exact text, so
 * one that was edited by hand stays in the prompt as ordinary characters. The token method works
 * in UTF-16 offsets and leaves it to the caller's predicate whether a bracketed span counts as a
 * placeholder.
 */
#include "core/composer/pasted_texts.h"

#include <algorithm>

#include "engine/base/regex.h"
#include "engine/base/text.h"

namespace quv {
namespace {

// Control sequences, operating-system commands and two-character escapes, removed in this order.
constexpr std::string_view kEscapePatterns[] = {
    R"(\x{1B}\[[\x{30}-\x{3F}]*[\x{20}-\x{2F}]*[\x{40}-\x{7E}])",
    R"(\x{1B}\][^\x{07}\x{1B}]*(?:\x{07}|\x{1B}\\))",
    R"(\x{1B}[\x{40}-\x{5A}\x{5C}-\x{5F}])",
};
constexpr std::string_view kPlaceholderStart = "[Pasted text #";

std::string removeMatches(std::string_view pattern, std::string text) {
  const auto regex = Regex::compile(pattern);
  // A pattern that does not compile, like a failed search below, leaves the text as it was.
  if (!regex) return text;
  const auto matches = (*regex)->findAll(text, 0, RegexLimits{std::chrono::milliseconds(0), {}});
  if (!matches || matches->empty()) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (const RegexMatch& m : *matches) {
    out.append(text, at, m.begin - at);
    at = m.end;
  }
  out.append(text, at);
  return out;
}

bool dropped(char32_t c) {
  if (c == U'\n') return false;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;  // general category Cc
  // Directional marks, embeddings, overrides and isolates: they are invisible but change the order
  // in which text is displayed.
  return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string PastedTexts::clean(std::string_view text) {
  std::string s(text);
  // Must run before the loop below, which drops a bare escape character and would leave the "[31m"
  // of a colour sequence behind as text.
  for (std::string_view pattern : kEscapePatterns) s = removeMatches(pattern, std::move(s));
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '\r') {
      out += '\n';
      // A CR LF pair becomes one line feed, so Windows line ends do not double the break count in
      // add.
      i += i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    if (c == '\t') {
      out += "    ";
      ++i;
      continue;
    }
    const text::ScalarAt scalar = text::scalarAt(s, i);
    if (!dropped(scalar.scalar)) out.append(s, i, scalar.length);
    i += scalar.length;
  }
  return out;
}

std::string PastedTexts::placeholder(std::size_t seq, std::size_t breaks) {
  std::string out = std::string(kPlaceholderStart) + std::to_string(seq);
  if (breaks > 0) out += " +" + std::to_string(breaks) + " lines";
  return out + "]";
}

std::string PastedTexts::add(std::string_view pasted) {
  std::string cleaned = clean(pasted);
  const auto breaks = static_cast<std::size_t>(std::count(cleaned.begin(), cleaned.end(), '\n'));
  // Two line feeds and exactly 500 scalars still go in as typed; a third line feed or a 501st
  // scalar makes a placeholder.
  if (breaks < minBreaks && text::scalarCount(cleaned) <= maxChars) return cleaned;
  ++seq_;
  std::string mark = placeholder(seq_, breaks);
  texts_[mark] = std::move(cleaned);
  return mark;
}

std::string PastedTexts::expand(std::string_view text) const {
  if (texts_.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t start = text.find(kPlaceholderStart, at);
    if (start == std::string_view::npos) break;
    const std::size_t close = text.find(']', start);
    if (close == std::string_view::npos) break;
    out.append(text, at, start - at);
    const auto stored = texts_.find(std::string(text.substr(start, close + 1 - start)));
    if (stored != texts_.end()) {
      out += stored->second;
      at = close + 1;
    } else {
      // Emits only the bracket and resumes right after it, so a stored placeholder inside the
      // unmatched span is still found, as in "[Pasted text #[Pasted text #1]".
      out += '[';
      at = start + 1;
    }
  }
  out.append(text, at);
  return out;
}

std::optional<UTF16Range> PastedTexts::token(std::string_view text, std::ptrdiff_t caret, bool back,
                                             const std::function<bool(std::string_view)>& known) {
  const std::u16string units = text::toUTF16(text);
  if (caret < 0 || static_cast<std::size_t>(caret) > units.size()) return std::nullopt;
  const auto at = static_cast<std::size_t>(caret);
  std::size_t begin = 0;
  std::size_t end = 0;
  if (back) {
    if (at == 0 || units[at - 1] != u']') return std::nullopt;
    // Searches leftwards from the closing bracket: for "[a][b]" with the caret at 6 this finds 3,
    // and the result is start 3, length 3.
    const std::size_t open = units.rfind(u'[', at - 1);
    if (open == std::u16string::npos) return std::nullopt;
    begin = open;
    end = at;
  } else {
    if (at >= units.size() || units[at] != u'[') return std::nullopt;
    const std::size_t close = units.find(u']', at);
    if (close == std::u16string::npos) return std::nullopt;
    begin = at;
    end = close + 1;
  }
  if (!known || !known(text::fromUTF16(std::u16string_view(units).substr(begin, end - begin)))) {
    return std::nullopt;
  }
  return UTF16Range{begin, end - begin};
}

}  // namespace quv
