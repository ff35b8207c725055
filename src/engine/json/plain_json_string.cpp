// The strings of the plain form read a block at a time: where one ends, and its escapes decoded, and the marks
// of a text's special bytes. A text of code escapes a quote or a line end every few dozen bytes, so the escapes
// of a block are stepped over from the block's masks rather than by reading again from each. Each is built for
// any processor and, on x86-64, for AVX2 as well; with AVX-512's byte instructions a block's escapes are found
// and decoded without a step each.
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base/cpu_features.h"
#include "engine/base/text.h"
#include "engine/json/plain_json_scan.h"

namespace quv::plain_json_scan {

namespace {

// Of 64 bytes, as bits: the quotes, the backslashes, the control characters and the bytes beyond ASCII.
struct Masks {
  std::uint64_t quotes = 0;
  std::uint64_t backslashes = 0;
  std::uint64_t controls = 0;
  std::uint64_t high = 0;
};

// Ways of reading a text in blocks: the masks of 64 bytes, and for the decoding, the backslashes of a step of
// `step` bytes as bits and a copy of such a step.
#if defined(__SSE2__)
struct SSE2Blocks {
  static constexpr std::size_t step = 16;
  [[gnu::always_inline]] static Masks masks(const char* p) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    Masks m;
    for (int part = 0; part < 4; ++part) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
      const auto bits = [&](__m128i lanes) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(lanes))) << (16 * part);
      };
      m.quotes |= bits(_mm_cmpeq_epi8(v, quote));
      m.backslashes |= bits(_mm_cmpeq_epi8(v, backslash));
      m.controls |= bits(_mm_cmpeq_epi8(_mm_min_epu8(v, lastControl), v));
      m.high |= bits(v);
    }
    return m;
  }
  [[gnu::always_inline]] static unsigned backslashes(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
  }
  [[gnu::always_inline]] static void copy(char* to, const char* from) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  }
};
using PlainBlocks = SSE2Blocks;
#else
struct ByteBlocks {
  static constexpr std::size_t step = 16;
  static Masks masks(const char* p) {
    Masks m;
    for (unsigned i = 0; i < 64; ++i) {
      const auto c = static_cast<unsigned char>(p[i]);
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (c == '"') m.quotes |= bit;
      if (c == '\\') m.backslashes |= bit;
      if (c < 0x20) m.controls |= bit;
      if (c >= 0x80) m.high |= bit;
    }
    return m;
  }
  static unsigned backslashes(const char* p) {
    unsigned m = 0;
    for (unsigned i = 0; i < step; ++i) m |= static_cast<unsigned>(p[i] == '\\') << i;
    return m;
  }
  static void copy(char* to, const char* from) { std::memmove(to, from, step); }
};
using PlainBlocks = ByteBlocks;
#endif

#if defined(__x86_64__)
// The same in half the steps, for processors that have AVX2.
struct AVX2Blocks {
  static constexpr std::size_t step = 32;
  [[gnu::target("avx2")]] static std::uint64_t bits(__m256i low, __m256i high) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(low))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
  }
  [[gnu::target("avx2")]] static Masks masks(const char* p) {
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i backslash = _mm256_set1_epi8('\\');
    const __m256i lastControl = _mm256_set1_epi8(0x1F);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return Masks{
        .quotes = bits(_mm256_cmpeq_epi8(a, quote), _mm256_cmpeq_epi8(b, quote)),
        .backslashes = bits(_mm256_cmpeq_epi8(a, backslash), _mm256_cmpeq_epi8(b, backslash)),
        .controls = bits(_mm256_cmpeq_epi8(_mm256_min_epu8(a, lastControl), a),
                         _mm256_cmpeq_epi8(_mm256_min_epu8(b, lastControl), b)),
        .high = bits(a, b),
    };
  }
  [[gnu::target("avx2")]] static unsigned backslashes(const char* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'))));
  }
  [[gnu::target("avx2")]] static void copy(char* to, const char* from) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
  }
};
#endif

// The letters that end a one-letter escape, as a table: the escapes of a block are checked without a branch each.
constexpr auto kEscapeLetter = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = oneLetterEscape(static_cast<char>(c));
  return table;
}();

template <class Blocks>
std::size_t stringEndWith(std::string_view text, std::size_t start, std::size_t at, bool wide, bool& escaped) {
  const std::size_t size = text.size();
  while (at + 64 <= size) {
    Masks m = Blocks::masks(text.data() + at);
    // Each backslash takes the byte after it, which is then neither a quote nor a backslash of its own; a
    // letter that is no one-letter escape fails the string at its backslash. Backslashes past the string's end
    // are stepped over alike, and nothing past the end counts.
    std::uint64_t bad = m.controls;
    std::size_t next = at + 64;
    for (std::uint64_t starts = m.backslashes; starts != 0;) {
      const unsigned first = static_cast<unsigned>(__builtin_ctzll(starts));
      const std::size_t letter = at + first + 1;
      if (first == 63) {
        if (letter >= size || !kEscapeLetter[static_cast<unsigned char>(text[letter])]) bad |= std::uint64_t{1} << 63;
        next = letter + 1;
        break;
      }
      bad |= static_cast<std::uint64_t>(!kEscapeLetter[static_cast<unsigned char>(text[letter])]) << first;
      const std::uint64_t taken = std::uint64_t{2} << first;
      starts &= ~(taken | (taken >> 1));
      m.quotes &= ~taken;
    }
    const std::uint64_t before = m.quotes != 0 ? (m.quotes & (0 - m.quotes)) - 1 : ~std::uint64_t{0};
    if ((bad & before) != 0) return std::string_view::npos;
    escaped = escaped || (m.backslashes & before) != 0;
    wide = wide || (m.high & before) != 0;
    if (m.quotes != 0) {
      const std::size_t end = at + static_cast<unsigned>(__builtin_ctzll(m.quotes));
      if (wide && !text::isValidUTF8(text.substr(start, end - start))) return std::string_view::npos;
      return end;
    }
    at = next;
  }
  return stringEndBySpecials(text, start, at, wide, escaped);
}

template <class Blocks>
SpecialMarks specialMarks(const char* p) {
  const Masks m = Blocks::masks(p);
  return {.specials = m.quotes | m.backslashes | m.controls, .quotes = m.quotes, .high = m.high};
}

template <class Blocks>
void markWith(std::string_view text, SpecialMarks* marks) {
  const std::size_t size = text.size();
  std::size_t at = 0;
  for (; at + 64 <= size; at += 64) *marks++ = specialMarks<Blocks>(text.data() + at);
  if (at == size) return;
  // The last bytes, from a block of their own; the NULs after them are control characters, and their bits are
  // cleared.
  alignas(64) char last[64] = {};
  std::memcpy(last, text.data() + at, size - at);
  const SpecialMarks m = specialMarks<Blocks>(last);
  const std::uint64_t inText = (std::uint64_t{1} << (size - at)) - 1;
  *marks = {m.specials & inText, m.quotes & inText, m.high & inText};
}

// What each one-letter escape stands for (a quote, a backslash or a slash stands for itself).
constexpr auto kDecoded = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = static_cast<char>(c);
  table['b'] = '\b';
  table['f'] = '\f';
  table['n'] = '\n';
  table['r'] = '\r';
  table['t'] = '\t';
  return table;
}();

template <class Blocks>
void unescapeWith(std::string_view raw, std::string& out) {
  constexpr std::size_t step = Blocks::step;
  // The decoded text is never longer than the raw one, and the writing place never passes the reading one.
  out.resize_and_overwrite(raw.size(), [&](char* into, std::size_t) {
    const char* from = raw.data();
    const char* const end = from + raw.size();
    char* to = into;
    const auto decoded = [](char letter) { return kDecoded[static_cast<unsigned char>(letter)]; };
    // A step at a time while two are left, so that every piece copied is read and written a whole step at a
    // time within the text.
    while (static_cast<std::size_t>(end - from) >= 2 * step) {
      auto mask = Blocks::backslashes(from);
      if (mask == 0) {
        Blocks::copy(to, from);
        from += step;
        to += step;
        continue;
      }
      std::size_t taken = 0;  // the bytes of the step written or stepped over
      std::size_t limit = step;
      while (mask != 0) {
        const unsigned first = static_cast<unsigned>(__builtin_ctz(mask));
        if (first == step - 1) {  // its letter starts the next step
          limit = step - 1;
          break;
        }
        Blocks::copy(to, from + taken);
        to += first - taken;
        *to++ = decoded(from[first + 1]);
        taken = first + 2;
        mask &= ~(3u << first);  // the letter may be a backslash itself
      }
      if (taken < limit) {
        Blocks::copy(to, from + taken);
        to += limit - taken;
        taken = limit;
      }
      from += taken;
    }
    while (from < end) {
      const auto* found = static_cast<const char*>(std::memchr(from, '\\', static_cast<std::size_t>(end - from)));
      const std::size_t run = static_cast<std::size_t>((found ? found : end) - from);
      std::memcpy(to, from, run);
      from += run;
      to += run;
      if (!found) break;
      *to++ = decoded(from[1]);
      from += 2;
    }
    return static_cast<std::size_t>(to - into);
  });
}

// Of a block's backslashes, as bits, the bytes that escapes take as their letters, the block's first byte being
// no letter: a run of backslashes alternates between one that starts an escape and its letter. Adding a run's
// lowest bit to the run, for a run that starts at an odd place, carries through it and marks the byte past it,
// which turns that run's alternation over to the even places.
constexpr std::uint64_t escapedLetters(std::uint64_t backslashes) {
  constexpr std::uint64_t even = 0x5555555555555555ULL;
  const std::uint64_t follows = backslashes << 1;
  const std::uint64_t oddStarts = backslashes & ~even & ~follows;
  const std::uint64_t runsTurned = oddStarts + backslashes;
  return (even ^ (runsTurned << 1)) & follows;
}

}  // namespace

std::size_t stringEndInBlocksPlainly(std::string_view text, std::size_t start, std::size_t at, bool wide,
                                     bool& escaped) {
  return stringEndWith<PlainBlocks>(text, start, at, wide, escaped);
}

void unescapePlainly(std::string_view raw, std::string& out) { unescapeWith<PlainBlocks>(raw, out); }

void markSpecialsPlainly(std::string_view text, SpecialMarks* marks) { markWith<PlainBlocks>(text, marks); }

#if defined(__x86_64__)
// Flattened, so that the reading of the blocks is built for AVX2 in here.
[[gnu::target("avx2,bmi,bmi2"), gnu::flatten]] std::size_t stringEndInBlocksWithAVX2(
    std::string_view text, std::size_t start, std::size_t at, bool wide, bool& escaped) {
  return stringEndWith<AVX2Blocks>(text, start, at, wide, escaped);
}

[[gnu::target("avx2,bmi,bmi2"), gnu::flatten]] void unescapeWithAVX2(std::string_view raw, std::string& out) {
  unescapeWith<AVX2Blocks>(raw, out);
}

[[gnu::target("avx2,bmi,bmi2"), gnu::flatten]] void markSpecialsWithAVX2(std::string_view text, SpecialMarks* marks) {
  markWith<AVX2Blocks>(text, marks);
}

// With AVX-512 the last bytes are read by a masked load, which leaves the bytes past the end alone.
[[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")]] void markSpecialsWithAVX512(
    std::string_view text, SpecialMarks* marks) {
  const __m512i quote = _mm512_set1_epi8('"');
  const __m512i backslash = _mm512_set1_epi8('\\');
  const __m512i lastControl = _mm512_set1_epi8(0x1F);
  const std::size_t size = text.size();
  for (std::size_t at = 0; at < size; at += 64) {
    const std::size_t left = size - at;
    const std::uint64_t inText = left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
    const __m512i v =
        left >= 64 ? _mm512_loadu_si512(text.data() + at) : _mm512_maskz_loadu_epi8(inText, text.data() + at);
    const std::uint64_t quotes = _mm512_cmpeq_epi8_mask(v, quote);
    const std::uint64_t specials =
        quotes | _mm512_cmpeq_epi8_mask(v, backslash) | _mm512_cmple_epu8_mask(v, lastControl);
    *marks++ = {specials & inText, quotes & inText, _mm512_movepi8_mask(v)};
  }
}

// With AVX-512, a block's escapes are all found from its backslashes at once, with no step per escape: their
// letters checked against a table, and in the decoding put in place from a table and the backslashes before
// them dropped in one compress.
[[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")]] std::size_t
stringEndInBlocksWithAVX512(std::string_view text, std::size_t start, std::size_t at, bool wide, bool& escaped) {
  const std::size_t size = text.size();
  // The table of letters for the byte permute, which looks up the low seven bits of each byte.
  const __m512i lettersLow = _mm512_loadu_si512(kEscapeLetter.data());
  const __m512i lettersHigh = _mm512_loadu_si512(kEscapeLetter.data() + 64);
  while (at + 64 <= size) {
    const __m512i v = _mm512_loadu_si512(text.data() + at);
    const std::uint64_t quotes = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('"'));
    const std::uint64_t backslashes = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\\'));
    const std::uint64_t controls = _mm512_cmple_epu8_mask(v, _mm512_set1_epi8(0x1F));
    const std::uint64_t high = _mm512_movepi8_mask(v);
    const std::uint64_t letters = escapedLetters(backslashes);
    const __m512i known = _mm512_permutex2var_epi8(lettersLow, v, lettersHigh);
    // A letter that ends no one-letter escape fails the string where it stands, as a control character does;
    // past the string's end nothing counts.
    std::uint64_t bad = controls | (letters & ~(_mm512_test_epi8_mask(known, known) & ~high));
    std::size_t next = at + 64;
    if (((backslashes & ~letters) >> 63) != 0) {  // the last byte starts an escape: its letter begins the next block
      const std::size_t letter = at + 64;
      if (letter >= size || !kEscapeLetter[static_cast<unsigned char>(text[letter])]) bad |= std::uint64_t{1} << 63;
      next = letter + 1;
    }
    const std::uint64_t ends = quotes & ~letters;
    const std::uint64_t before = ends != 0 ? (ends & (0 - ends)) - 1 : ~std::uint64_t{0};
    if ((bad & before) != 0) return std::string_view::npos;
    escaped = escaped || (backslashes & before) != 0;
    wide = wide || (high & before) != 0;
    if (ends != 0) {
      const std::size_t end = at + static_cast<unsigned>(__builtin_ctzll(ends));
      if (wide && !text::isValidUTF8(text.substr(start, end - start))) return std::string_view::npos;
      return end;
    }
    at = next;
  }
  return stringEndBySpecials(text, start, at, wide, escaped);
}

namespace {

// The decoding of `raw` into `into`, which has room for its size; answers the decoded size. The decoded text is
// never longer than the raw one, and the writing place never passes the reading one: a whole block written
// where a whole block was read stays within that size.
[[gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")]] std::size_t decodeWithAVX512(
    std::string_view raw, char* into) {
  const __m512i decodedLow = _mm512_loadu_si512(kDecoded.data());
  const __m512i decodedHigh = _mm512_loadu_si512(kDecoded.data() + 64);
  const __m512i backslash = _mm512_set1_epi8('\\');
  const char* from = raw.data();
  const char* const end = from + raw.size();
  char* to = into;
  // Each block starts with a byte that is no escape's letter.
  while (from < end) {
    const std::size_t left = static_cast<std::size_t>(end - from);
    const bool whole = left >= 64;
    const std::uint64_t inText = whole ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
    const __m512i v = whole ? _mm512_loadu_si512(from) : _mm512_maskz_loadu_epi8(inText, from);
    const std::uint64_t backslashes = _mm512_cmpeq_epi8_mask(v, backslash);
    if (backslashes == 0 && whole) {
      _mm512_storeu_si512(to, v);
      from += 64;
      to += 64;
      continue;
    }
    const std::uint64_t letters = escapedLetters(backslashes);
    const std::uint64_t starts = backslashes & ~letters;
    std::uint64_t kept = inText & ~starts;
    std::size_t taken = whole ? 64 : left;
    if (starts >> 63 != 0) {  // its letter is in the next block, which then starts with this backslash
      kept &= ~(std::uint64_t{1} << 63);
      taken = 63;
    }
    const __m512i placed = _mm512_mask_blend_epi8(letters, v, _mm512_permutex2var_epi8(decodedLow, v, decodedHigh));
    const __m512i packed = _mm512_maskz_compress_epi8(kept, placed);
    const auto count = static_cast<std::size_t>(__builtin_popcountll(kept));
    if (whole) {
      _mm512_storeu_si512(to, packed);
    } else {
      _mm512_mask_storeu_epi8(to, (std::uint64_t{1} << count) - 1, packed);
    }
    from += taken;
    to += count;
  }
  return static_cast<std::size_t>(to - into);
}

}  // namespace

void unescapeWithAVX512(std::string_view raw, std::string& out) {
  out.resize_and_overwrite(raw.size(), [&](char* into, std::size_t) { return decodeWithAVX512(raw, into); });
}
#endif

std::size_t stringEndInBlocks(std::string_view text, std::size_t start, std::size_t at, bool wide, bool& escaped) {
#if defined(__x86_64__)
  if (cpu::haveAVX512Bytes()) return stringEndInBlocksWithAVX512(text, start, at, wide, escaped);
  if (cpu::haveAVX2()) return stringEndInBlocksWithAVX2(text, start, at, wide, escaped);
#endif
  return stringEndInBlocksPlainly(text, start, at, wide, escaped);
}

void markSpecials(std::string_view text, SpecialMarks* marks) {
#if defined(__x86_64__)
  if (cpu::haveAVX512Bytes()) return markSpecialsWithAVX512(text, marks);
  if (cpu::haveAVX2()) return markSpecialsWithAVX2(text, marks);
#endif
  markSpecialsPlainly(text, marks);
}

void unescapeInto(std::string_view raw, std::string& out) {
#if defined(__x86_64__)
  if (cpu::haveAVX512Bytes()) return unescapeWithAVX512(raw, out);
  if (cpu::haveAVX2()) return unescapeWithAVX2(raw, out);
#endif
  unescapePlainly(raw, out);
}

}  // namespace quv::plain_json_scan
