/*
 * Turns the name claims of an ID token into short texts for display, keeping no state between
 * calls. Claim text passes through one cleaning step, which display and initial apply again to
 * their own arguments, so a caller may pass raw or already cleaned names. Decoding a token stops
 * at the first layer that does not fit and gives empty claims instead of an error.
 */
#include "engine/account/person_name.h"

#include "engine/base/base64.h"
#include "engine/base/text.h"
#include "engine/json/json_value.h"

namespace quv::person_name {

namespace {

// Any scalar among the Hangul jamo, compatibility jamo, jamo extensions and syllables.
bool isHangul(std::string_view utf8) {
  const std::u16string units = text::toUTF16(utf8);
  for (const char16_t u : units) {
    // Every range lies in the Basic Multilingual Plane, so UTF-16 units are the scalars here.
    if ((u >= 0x1100 && u <= 0x11FF) || (u >= 0x3130 && u <= 0x318F) || (u >= 0xA960 && u <= 0xA97F) ||
        (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xD7B0 && u <= 0xD7FF)) {
      return true;
    }
  }
  return false;
}

std::optional<std::string> member(const JSONValue& payload, std::string_view key) {
  const JSONValue* value = payload.find(key);
  // A claim that is missing or not held as a string counts as absent, the same as a blank one.
  const std::string* text = value != nullptr ? value->asString() : nullptr;
  return text != nullptr ? clean(*text) : std::nullopt;
}

}  // namespace

std::optional<std::string> clean(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string out;
  bool gap = false;
  for (const std::string_view character : text::graphemes(*text)) {
    if (text::isWhitespace(character)) {
      // The gap is only noted here and written before the next visible character, so "  Ana \t Li
      // " becomes "Ana Li" with nothing at either end.
      gap = !out.empty();
      continue;
    }
    if (gap) out.push_back(' ');
    gap = false;
    out.append(character);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

Claims claims(std::optional<std::string_view> idToken) {
  if (!idToken) return {};
  const std::size_t first = idToken->find('.');
  if (first == std::string_view::npos) return {};
  const std::size_t second = idToken->find('.', first + 1);
  // Exactly two dots are accepted.
  if (second == std::string_view::npos || idToken->find('.', second + 1) != std::string_view::npos) return {};
  std::string middle(idToken->substr(first + 1, second - first - 1));
  if (middle.empty()) return {};
  // The decoder gets the standard alphabet with padding: "-" and "_" are mapped back, and a middle
  // part of 6 characters gains two "=".
  for (char& c : middle) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (middle.size() % 4 != 0) middle.push_back('=');
  const auto bytes = base64::decode(middle);
  if (!bytes) return {};
  const auto payload = JSONValue::parse(*bytes);
  if (!payload || !payload->isObject()) return {};
  return {member(*payload, "family_name"), member(*payload, "given_name"), member(*payload, "preferred_username")};
}

std::optional<std::string> display(std::optional<std::string_view> family, std::optional<std::string_view> given,
                                   std::optional<std::string_view> user) {
  auto f = clean(family);
  auto g = clean(given);
  // "김" and "민수" give "김민수", but "김" and "Minsu" give "김 Minsu".
  if (f && g) return *f + (isHangul(*f) && isHangul(*g) ? "" : " ") + *g;
  if (f) return f;
  if (g) return g;
  return clean(user);
}

std::string initial(std::optional<std::string_view> family, std::optional<std::string_view> given,
                    std::optional<std::string_view> user) {
  for (const auto& name : {family, given, user}) {
    if (const auto cleaned = clean(name)) {
      // One letter even when the text was decomposed ("E" and a combining accent come out as "É").
      return text::nfc(text::uppercased(text::graphemePrefix(*cleaned, 1)));
    }
  }
  return "";
}

}  // namespace quv::person_name
