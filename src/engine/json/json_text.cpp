/*
 * Stores a JSON value as length-prefixed text in one allocation and parses it only when value() is
 * called or an equality check needs it. The second half finds a member by scanning the raw text,
 * without building a tree. Its helpers pass byte offsets along, each end being one past the last
 * byte, with npos for text that breaks off.
 */
#include "engine/json/json_text.h"

#include <cstring>

namespace quv {

JSONText::JSONText() : JSONText(std::string_view("null")) {}

JSONText::JSONText(std::string_view text) {
  // No allocation marks the empty text, which expressible() reports as false; a copy of it stays
  // empty rather than turning into "null".
  if (text.empty()) return;
  const std::size_t size = text.size();
  bytes_ = std::make_unique_for_overwrite<char[]>(sizeof size + size);
  std::memcpy(bytes_.get(), &size, sizeof size);
  std::memcpy(bytes_.get() + sizeof size, text.data(), size);
}

JSONText::JSONText(const JSONValue& value) {
  std::string text;
  // If encoding fails, bytes_ stays null.
  if (value.appendJSON(text)) *this = JSONText(std::string_view(text));
}

JSONText& JSONText::operator=(const JSONText& other) {
  // The new block is filled from `other` before the old one is released.
  if (this != &other) *this = JSONText(other.text());
  return *this;
}

JSONText JSONText::ofCheckedText(std::string_view text) { return JSONText(text); }

std::string_view JSONText::text() const {
  if (!bytes_) return {};
  std::size_t size = 0;
  std::memcpy(&size, bytes_.get(), sizeof size);
  return {bytes_.get() + sizeof size, size};
}

JSONValue JSONText::value() const {
  // Empty text and text that fails to parse both read as null.
  if (!bytes_) return JSONValue();
  auto parsed = JSONValue::parse(text());
  return parsed ? std::move(*parsed) : JSONValue();
}

// Identical bytes settle it without parsing; otherwise both sides are parsed, so {"a":1} equals {
// "a": 1.0 }.
bool operator==(const JSONText& a, const JSONText& b) { return a.text() == b.text() || a.value() == b.value(); }

namespace json {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the string literal whose opening quote is at `at`; npos when it does not close. A quote ends
// it unless an odd run of backslashes stands before it.
std::size_t stringEnd(std::string_view text, std::size_t at) {
  const char* bytes = text.data();
  for (std::size_t from = at + 1; from < text.size();) {
    const void* found = std::memchr(bytes + from, '"', text.size() - from);
    if (!found) return std::string_view::npos;
    const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
    std::size_t slashes = 0;
    while (quote - slashes > at + 1 && bytes[quote - 1 - slashes] == '\\') ++slashes;
    // In "a\"b" the quote at offset 3 follows one backslash, so the search goes on and the quote
    // at 5 gives the end 6.
    if (slashes % 2 == 0) return quote + 1;
    from = quote + 1;
  }
  return std::string_view::npos;
}

// The end of the value that starts at `at` (no blank before it); npos when it does not end.
std::size_t valueEnd(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::string_view::npos;
  if (text[at] == '"') return stringEnd(text, at);
  if (text[at] != '{' && text[at] != '[') {
    std::size_t i = at;
    while (i < text.size() && !isBlank(text[i]) && text[i] != ',' && text[i] != '}' && text[i] != ']') ++i;
    return i;
  }
  // One counter serves both bracket kinds, since the text is taken to be well formed. Strings are
  // skipped whole so that brackets inside them don't count.
  std::size_t depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      i = stringEnd(text, i);
      if (i == std::string_view::npos) return i;
      // stringEnd is already past the quote, so this step back offsets the loop's increment.
      --i;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

std::size_t skipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && isBlank(text[at])) ++at;
  return at;
}

}  // namespace

std::optional<std::string_view> memberText(std::string_view object, std::string_view key) {
  std::size_t at = skipBlanks(object, 0);
  if (at >= object.size() || object[at] != '{') return std::nullopt;
  std::optional<std::string_view> found;
  at = skipBlanks(object, at + 1);
  while (at < object.size() && object[at] == '"') {
    const std::size_t keyEnd = stringEnd(object, at);
    if (keyEnd == std::string_view::npos) return std::nullopt;
    // Drops both quotes: in {"ab":1}, at is 1 and keyEnd is 5, leaving two bytes from offset 2.
    const std::string_view name = object.substr(at + 1, keyEnd - at - 2);
    at = skipBlanks(object, keyEnd);
    if (at >= object.size() || object[at] != ':') return std::nullopt;
    at = skipBlanks(object, at + 1);
    const std::size_t end = valueEnd(object, at);
    if (end == std::string_view::npos) return std::nullopt;
    // The scan continues after a match so that a repeated key yields its last value, as parsing
    // does.
    if (name == key) found = object.substr(at, end - at);
    at = skipBlanks(object, end);
    if (at < object.size() && object[at] == ',') at = skipBlanks(object, at + 1);
  }
  return found;
}

}  // namespace json
}  // namespace quv
