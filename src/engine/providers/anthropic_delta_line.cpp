#include "engine/providers/anthropic_delta_line.h"

#include "engine/base/text.h"

namespace quv::anthropic_delta_line {

namespace {

// Takes `expected` from the front of `rest`.
bool take(std::string_view& rest, std::string_view expected) {
  if (!rest.starts_with(expected)) return false;
  rest.remove_prefix(expected.size());
  return true;
}

// A whole number without sign, fraction or exponent that fits 64 bits (eighteen digits at most).
std::optional<std::int64_t> takeIndex(std::string_view& rest) {
  std::size_t digits = 0;
  std::int64_t value = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
    if (digits == 18) return std::nullopt;
    value = value * 10 + (rest[digits] - '0');
    ++digits;
  }
  if (digits == 0 || (digits > 1 && rest.front() == '0')) return std::nullopt;
  rest.remove_prefix(digits);
  return value;
}

// The string whose opening quote was taken, up to and without its closing quote (taken too).
std::optional<std::string_view> takeString(std::string_view& rest, std::string& scratch) {
  bool escaped = false;
  bool wide = false;  // a byte beyond ASCII: the bytes are checked as UTF-8
  std::size_t copied = 0;  // with escapes: the bytes before this are in `scratch`
  for (std::size_t at = 0; at < rest.size();) {
    const unsigned char c = static_cast<unsigned char>(rest[at]);
    if (c == '"') {
      const std::string_view raw = rest.substr(0, at);
      if (wide && !text::isValidUTF8(raw)) return std::nullopt;
      std::string_view text = raw;
      if (escaped) {
        scratch.append(raw.substr(copied));
        text = scratch;
      }
      rest.remove_prefix(at + 1);
      return text;
    }
    if (c < 0x20) return std::nullopt;
    wide = wide || c >= 0x80;
    if (c != '\\') {
      ++at;
      continue;
    }
    if (at + 1 >= rest.size()) return std::nullopt;
    char decoded = 0;
    switch (rest[at + 1]) {
      case '"': decoded = '"'; break;
      case '\\': decoded = '\\'; break;
      case '/': decoded = '/'; break;
      case 'b': decoded = '\b'; break;
      case 'f': decoded = '\f'; break;
      case 'n': decoded = '\n'; break;
      case 'r': decoded = '\r'; break;
      case 't': decoded = '\t'; break;
      default: return std::nullopt;  // \u and anything else: the full parse decides
    }
    if (!escaped) scratch.clear();
    escaped = true;
    scratch.append(rest.substr(copied, at - copied));
    scratch += decoded;
    at += 2;
    copied = at;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Delta> read(std::string_view payload, std::string& scratch) {
  std::string_view rest = payload;
  if (!take(rest, R"({"type":"content_block_delta","index":)")) return std::nullopt;
  const auto index = takeIndex(rest);
  if (!index || !take(rest, R"(,"delta":{"type":")")) return std::nullopt;
  Delta delta{*index, false, {}};
  if (take(rest, R"(text_delta","text":")")) {
    delta.thinking = false;
  } else if (take(rest, R"(thinking_delta","thinking":")")) {
    delta.thinking = true;
  } else {
    return std::nullopt;
  }
  const auto text = takeString(rest, scratch);
  if (!text || rest != "}}") return std::nullopt;
  delta.text = *text;
  return delta;
}

}  // namespace quv::anthropic_delta_line
