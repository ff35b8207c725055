#include "engine/providers/provider_lines.h"

#include "engine/base/text.h"

namespace quv::provider_lines {

namespace {

constexpr std::size_t quotedCharacters = 200;

bool isPlainASCII(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Blank trimming with a fast path: lines of model streams are ASCII at both ends almost always.
std::string_view trimBlanks(std::string_view text) {
  auto asciiBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && asciiBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && asciiBlank(text.back())) text.remove_suffix(1);
  if (text.empty()) return text;
  if (static_cast<unsigned char>(text.front()) < 0x80 && static_cast<unsigned char>(text.back()) < 0x80) return text;
  return text::trim(text, text::TrimSet::spaceSeparators);
}

}  // namespace

std::optional<std::string_view> ssePayload(std::string_view line) {
  constexpr std::string_view prefix = "data:";
  // The usual data line: the prefix at its very start and a plain ASCII byte at its end, so trimming the
  // line changes nothing and only the payload's start is left to trim.
  if (line.starts_with(prefix) && static_cast<unsigned char>(line.back()) < 0x80 && line.back() != ' ' &&
      line.back() != '\t') {
    std::string_view payload = line.substr(prefix.size());
    while (!payload.empty() && (payload.front() == ' ' || payload.front() == '\t')) payload.remove_prefix(1);
    if (!payload.empty() && static_cast<unsigned char>(payload.front()) < 0x80) return payload;
    return trimBlanks(payload);
  }
  std::string_view trimmed = trimBlanks(line);
  if (!trimmed.starts_with(prefix)) return std::nullopt;
  return trimBlanks(trimmed.substr(prefix.size()));
}

std::int64_t countOf(const json::DOMView& object, std::string_view key) { return countOf(object.member(key)); }

std::int64_t countOf(const std::optional<json::DOMView>& member) {
  return member ? member->wholeNumber().value_or(0) : 0;
}

std::string_view textOf(const std::optional<json::DOMView>& member) {
  const auto text = member ? member->string() : std::nullopt;
  return text.value_or(std::string_view());
}

std::string quoteStart(std::string_view text) {
  if (text.size() <= quotedCharacters && isPlainASCII(text) && text.find('\r') == std::string_view::npos) {
    return std::string(text);
  }
  return std::string(text::graphemePrefix(text, quotedCharacters));
}

std::string appendPath(std::string_view base, std::string_view component) {
  std::string url(base);
  if (url.empty() || url.back() != '/') url += '/';
  url += component;
  return url;
}

}  // namespace quv::provider_lines
