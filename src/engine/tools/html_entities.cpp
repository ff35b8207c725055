/*
 * Replaces character references in one left-to-right pass. appendDecoded jumps from one "&" to the
 * next, copies the text between them unchanged, and looks for a nearby ";". What lies between the
 * two goes to appendReference, which tries it as a number or as a table name and writes to the
 * output only on success. On failure the "&" is kept as text and the scan goes on right after it.
 */
#include "engine/tools/html_entities.h"

#include <unicode/uchar.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "engine/base/text.h"

namespace quv::html_entities {

namespace {

struct Named {
  std::string_view name;
  std::string_view replacement;
};

constexpr std::array<Named, 27> namedReferences{{
    {"amp", "&"},        {"lt", "<"},         {"gt", ">"},         {"quot", "\""},       {"apos", "'"},
    {"nbsp", " "},       {"copy", "\u00A9"},  {"reg", "\u00AE"},   {"trade", "\u2122"},  {"hellip", "\u2026"},
    {"mdash", "\u2014"}, {"ndash", "\u2013"}, {"lsquo", "\u2018"}, {"rsquo", "\u2019"},  {"ldquo", "\u201C"},
    {"rdquo", "\u201D"}, {"laquo", "\u00AB"}, {"raquo", "\u00BB"}, {"middot", "\u00B7"}, {"bull", "\u2022"},
    {"times", "\u00D7"}, {"rarr", "\u2192"},  {"larr", "\u2190"},  {"deg", "\u00B0"},    {"shy", ""},
    {"zwj", ""},         {"zwnj", ""},
}};

// The most characters between "&" and ";".
constexpr std::size_t maxBody = 10;

// Gives nothing for empty digits, a character outside the base or a value above 32 bits, so "#"
// and "#x" alone are no references. In base 16, "41" gives 4 * 16 + 1 = 65.
std::optional<std::uint32_t> number(std::string_view digits, int base) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    if (digit >= base) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    // Tested after each digit, so the 64-bit value cannot wrap around however many digits come.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// A ";" followed by a combining mark (or a joiner) is not a ";" character of its own.
bool extendsPrevious(std::string_view rest) {
  if (rest.empty() || static_cast<unsigned char>(rest.front()) < 0x80) return false;
  const char32_t c = text::scalarAt(rest, 0).scalar;
  const auto kind = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
  return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

// Appends the replacement of the reference body and gives true, or gives false when it is no reference.
bool appendReference(std::string& out, std::string_view body) {
  if (body.starts_with('#')) {
    const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    const std::optional<std::uint32_t> code = number(body.substr(hex ? 2 : 1), hex ? 16 : 10);
    // Surrogates and values past the last code point are not Unicode scalars, so they have no
    // UTF-8 form.
    if (!code || *code > 0x10FFFF || (*code >= 0xD800 && *code <= 0xDFFF)) return false;
    text::appendScalar(out, static_cast<char32_t>(*code));
    return true;
  }
  for (const Named& named : namedReferences) {
    if (named.name == body) {
      out += named.replacement;
      return true;
    }
  }
  return false;
}

}  // namespace

void appendDecoded(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const void* hit = std::memchr(text.data() + i, '&', text.size() - i);
    if (!hit) {
      out.append(text.substr(i));
      return;
    }
    const std::size_t amp = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    out.append(text.substr(i, amp - i));
    // A reference body is plain ASCII: the ";" must come within the window before any other character.
    std::size_t semicolon = std::string_view::npos;
    for (std::size_t k = amp + 1; k < text.size() && k <= amp + 1 + maxBody; ++k) {
      const char c = text[k];
      if (c == ';') {
        semicolon = k;
        break;
      }
      // A second "&" ends the search because it may open a reference itself: "&x&lt;" becomes
      // "&x<".
      if (static_cast<unsigned char>(c) >= 0x80 || c == '&') break;
    }
    // appendReference must come last, since it already writes to `out` when it succeeds.
    if (semicolon != std::string_view::npos && !extendsPrevious(text.substr(semicolon + 1)) &&
        appendReference(out, text.substr(amp + 1, semicolon - amp - 1))) {
      // The replacement is not scanned again, so "&amp;lt;" gives "&lt;" and not "<".
      i = semicolon + 1;
      continue;
    }
    out += '&';
    i = amp + 1;
  }
}

std::string decode(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  std::string out;
  // No replacement is longer in UTF-8 than its reference, so this reservation is enough for the
  // whole result.
  out.reserve(text.size());
  appendDecoded(out, text);
  return out;
}

}  // namespace quv::html_entities
