#include "engine/json/json_text.h"

namespace quv {

JSONText::JSONText() : text_("null") {}

JSONText::JSONText(const JSONValue& value) {
  if (!value.appendJSON(text_)) text_.clear();
}

JSONText JSONText::ofCheckedText(std::string_view text) {
  JSONText t;
  t.text_.assign(text);
  return t;
}

JSONValue JSONText::value() const {
  if (text_.empty()) return JSONValue();
  auto parsed = JSONValue::parse(text_);
  return parsed ? std::move(*parsed) : JSONValue();
}

bool operator==(const JSONText& a, const JSONText& b) { return a.text_ == b.text_ || a.value() == b.value(); }

namespace json {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the string literal whose opening quote is at `at`; npos when it does not close.
std::size_t stringEnd(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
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
  std::size_t depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      i = stringEnd(text, i);
      if (i == std::string_view::npos) return i;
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
    const std::string_view name = object.substr(at + 1, keyEnd - at - 2);
    at = skipBlanks(object, keyEnd);
    if (at >= object.size() || object[at] != ':') return std::nullopt;
    at = skipBlanks(object, at + 1);
    const std::size_t end = valueEnd(object, at);
    if (end == std::string_view::npos) return std::nullopt;
    if (name == key) found = object.substr(at, end - at);
    at = skipBlanks(object, end);
    if (at < object.size() && object[at] == ',') at = skipBlanks(object, at + 1);
  }
  return found;
}

}  // namespace json
}  // namespace quv
