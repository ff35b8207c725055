// Pieces of a reader of JSON texts of one plain form, for the few forms read far more often than the rest (the
// chunks a service sends most of an answer in, the lines of a transcript): each takes its token from the front
// of the text left, or gives false / nothing and leaves the text to the full parse. None accepts text the full
// parse would refuse, and what they take the full parse reads alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base/text.h"

namespace quv::plain_json_scan {

// Takes `expected` from the front of `rest`. Inline: the texts taken are literals, whose lengths are then
// known where they are compared.
inline bool take(std::string_view& rest, std::string_view expected) {
  if (!rest.starts_with(expected)) return false;
  rest.remove_prefix(expected.size());
  return true;
}

// A whole number without sign, fraction or exponent that fits 64 bits (eighteen digits at most). Inline: it is
// read once a delta, and is mostly one digit.
inline std::optional<std::int64_t> takeIndex(std::string_view& rest) {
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

// A number without exponent and with at most eighteen digits before its point, which the full parse reads
// without a range error (and a whole one as a 64-bit integer).
bool takeNumber(std::string_view& rest);

// The first position from `at` on whose byte is a quote, a backslash or a control character, or the size when
// there is none; sets `wide` when a byte beyond ASCII comes before it. Sixteen bytes are looked at a time.
[[gnu::always_inline]] inline std::size_t nextSpecial(std::string_view text, std::size_t at, bool& wide) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  for (; at + 16 <= size; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, lastControl), v);
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), control);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (mask != 0) {
      const unsigned first = static_cast<unsigned>(__builtin_ctz(mask));
      wide = wide || (high & ((1u << first) - 1)) != 0;
      return at + first;
    }
    wide = wide || high != 0;
  }
  if (at < size && size >= 16) {
    // The last bytes: the sixteen that end the text, without the ones before `at`.
    const std::size_t from = size - 16;
    const unsigned before = static_cast<unsigned>(at - from);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, lastControl), v);
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), control);
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special)) >> before;
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(v)) >> before;
    if (mask != 0) {
      const unsigned first = static_cast<unsigned>(__builtin_ctz(mask));
      wide = wide || (high & ((1u << first) - 1)) != 0;
      return at + first;
    }
    wide = wide || high != 0;
    return size;
  }
#endif
  for (; at < size; ++at) {
    const unsigned char c = data[at];
    if (c == '"' || c == '\\' || c < 0x20) return at;
    wide = wide || c >= 0x80;
  }
  return size;
}

// Whether `c` ends one of the one-letter escapes.
constexpr bool oneLetterEscape(char c) {
  switch (c) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
      return true;
    default:
      return false;
  }
}

// The rest of plainStringEnd from `at` on, the string having started at `start` (`wide` as its bytes before
// `at` set it): one special byte at a time.
inline std::size_t stringEndBySpecials(std::string_view text, std::size_t start, std::size_t at, bool wide,
                                       bool& escaped) {
  for (at = nextSpecial(text, at, wide);; at = nextSpecial(text, at + 2, wide)) {
    if (at >= text.size()) return std::string_view::npos;
    if (text[at] == '"') break;
    // A control character, or an escape that is cut or not one of the one-letter ones.
    if (text[at] != '\\' || at + 1 >= text.size() || !oneLetterEscape(text[at + 1])) return std::string_view::npos;
    escaped = true;
  }
  if (wide && !quv::text::isValidUTF8(text.substr(start, at - start))) return std::string_view::npos;
  return at;
}

// The same, in blocks of 64 bytes whose escapes are stepped over from the blocks' masks: for a long rest.
std::size_t stringEndInBlocks(std::string_view text, std::size_t start, std::size_t at, bool wide, bool& escaped);

// The rest of plainStringEnd, from the string's first special byte, `special` (`wide` as the bytes before it set
// it).
inline std::size_t plainStringEndFrom(std::string_view text, std::size_t at, std::size_t special, bool wide,
                                      bool& escaped) {
  if (special < text.size() && text[special] == '"' && !wide) return special;
  if (text.size() - std::min(special, text.size()) >= 128) return stringEndInBlocks(text, at, special, wide, escaped);
  return stringEndBySpecials(text, at, special, wide, escaped);
}

// The position of the closing quote of the string that starts at `at` (just past its opening quote) when it is
// one takeString reads, or npos; `escaped` is set when it holds escapes. Nothing is decoded. Inline: most
// strings are short ASCII without escapes, and end at the first special byte.
inline std::size_t plainStringEnd(std::string_view text, std::size_t at, bool& escaped) {
  bool wide = false;
  const std::size_t special = nextSpecial(text, at, wide);
  return plainStringEndFrom(text, at, special, wide, escaped);
}

// Of a text, 64 bytes a word: the bytes nextSpecial stops at (quotes, backslashes, control characters), and the
// bytes beyond ASCII. A reader of many short strings in one text marks the text once, and finds where each
// string's first special byte is from the marks rather than from its bytes.
struct SpecialMarks {
  std::uint64_t specials = 0;
  std::uint64_t quotes = 0;
  std::uint64_t high = 0;
};

// The marks of `text` into `marks`, which has room for (size + 63) / 64 words; the bits past the end are clear.
void markSpecials(std::string_view text, SpecialMarks* marks);

// nextSpecial, read from the marks of a text of `size` bytes; `quote` tells whether the byte found is a quote.
[[gnu::always_inline]] inline std::size_t nextMarkedSpecial(const SpecialMarks* marks, std::size_t size,
                                                            std::size_t at, bool& wide, bool& quote) {
  quote = false;
  if (at >= size) return size;
  std::size_t word = at >> 6;
  const std::uint64_t from = ~std::uint64_t{0} << (at & 63);
  std::uint64_t specials = marks[word].specials & from;
  std::uint64_t high = marks[word].high & from;
  const std::size_t words = (size + 63) >> 6;
  while (specials == 0) {
    wide = wide || high != 0;
    if (++word == words) return size;
    specials = marks[word].specials;
    high = marks[word].high;
  }
  const std::uint64_t first = specials & (0 - specials);
  wide = wide || (high & (first - 1)) != 0;
  quote = (marks[word].quotes & first) != 0;
  return (word << 6) + static_cast<unsigned>(__builtin_ctzll(specials));
}

// plainStringEnd, from the marks of `text`.
[[gnu::always_inline]] inline std::size_t markedStringEnd(const SpecialMarks* marks, std::string_view text,
                                                          std::size_t at, bool& escaped) {
  bool wide = false, quote = false;
  const std::size_t special = nextMarkedSpecial(marks, text.size(), at, wide, quote);
  if (quote && !wide) return special;
  return plainStringEndFrom(text, at, special, wide, escaped);
}

// The text of a string between its quotes, which plainStringEnd read (its escapes are the one-letter ones),
// decoded into `out`.
void unescapeInto(std::string_view raw, std::string& out);

// The ways stringEndInBlocks, unescapeInto and markSpecials take, with the same results: one for any processor
// and, on x86-64, one for processors that have AVX2, taken where cpu::haveAVX2(), and one for those with
// AVX-512's byte instructions, taken first, where cpu::haveAVX512Bytes().
std::size_t stringEndInBlocksPlainly(std::string_view text, std::size_t start, std::size_t at, bool wide,
                                     bool& escaped);
void unescapePlainly(std::string_view raw, std::string& out);
void markSpecialsPlainly(std::string_view text, SpecialMarks* marks);
#if defined(__x86_64__)
void markSpecialsWithAVX2(std::string_view text, SpecialMarks* marks);
void markSpecialsWithAVX512(std::string_view text, SpecialMarks* marks);
std::size_t stringEndInBlocksWithAVX2(std::string_view text, std::size_t start, std::size_t at, bool wide,
                                      bool& escaped);
void unescapeWithAVX2(std::string_view raw, std::string& out);
std::size_t stringEndInBlocksWithAVX512(std::string_view text, std::size_t start, std::size_t at, bool wide,
                                        bool& escaped);
void unescapeWithAVX512(std::string_view raw, std::string& out);
#endif

// The string whose opening quote was taken, up to and without its closing quote (taken too): well-formed
// UTF-8 whose escapes are the one-letter ones. Decoded: a view into `rest`, or into `scratch` when the string
// held escapes. `wellFormed`: the text is known to be well-formed UTF-8 already, and its strings are not
// checked again (a string cut out at its quotes is then well-formed too).
std::optional<std::string_view> takeString(std::string_view& rest, std::string& scratch, bool wellFormed = false);

}  // namespace quv::plain_json_scan
