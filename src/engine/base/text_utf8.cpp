// UTF-8 decoding with U+FFFD for ill-formed input (one replacement per maximal subpart), repair,
// boundaries at scalars and bytes, UTF-16 conversion.
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <simdjson.h>

#include "engine/base/text.h"
#include "engine/base/text_internal.h"

namespace quv::text::detail {

Step decodeStep(const unsigned char* p, std::size_t n) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;       // no overlongs
    else if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;       // no overlongs
    else if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {kReplacement, 1, false};  // stray continuation byte, C0, C1 or F5..FF
  }
  for (std::size_t i = 1; i < need; ++i) {
    if (i >= n) return {kReplacement, i, false};  // truncated: the whole well-formed prefix is one subpart
    const unsigned char b = p[i];
    const bool ok = i == 1 ? (b >= lo && b <= hi) : isContinuationByte(b);
    if (!ok) return {kReplacement, i, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, need, true};
}

std::size_t asciiRun(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  // Four words at a time while the text is long; the word loop finds where within them the run ends.
  while (i + 32 <= n) {
    std::uint64_t words[4];
    std::memcpy(words, p + i, 32);
    if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL) break;
    i += 32;
  }
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

void appendUTF8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

Step decodeBefore(const unsigned char* p, std::size_t end) {
  // A scalar ends at `end` only if it starts at most three bytes before it.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && isContinuationByte(p[start])) --start;
  while (start < end) {
    const Step step = decodeStep(p + start, end - start);
    if (start + step.length == end) return step;
    start += step.length;
  }
  return {kReplacement, 1, false};
}

}  // namespace quv::text::detail

namespace quv::text {

using detail::asciiRun;
using detail::decodeStep;

namespace {

const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Writes the UTF-16 form of a scalar, one unit or a surrogate pair, and gives the number of units.
std::size_t writeUTF16(char32_t scalar, char16_t* out) {
  if (scalar < 0x10000) {
    out[0] = static_cast<char16_t>(scalar);
    return 1;
  }
  const char32_t v = scalar - 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (v >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
  return 2;
}

// The sum of `units(scalar)` over the scalars of `utf8` as decoding steps through it; an ASCII byte
// counts one unit.
template <typename Units>
std::size_t unitCount(std::string_view utf8, Units units) {
  const unsigned char* p = bytesOf(utf8);
  const std::size_t n = utf8.size();
  std::size_t i = 0, count = 0;
  while (i < n) {
    const std::size_t run = asciiRun(p + i, n - i);
    count += run;
    i += run;
    if (i >= n) break;
    const auto step = decodeStep(p + i, n - i);
    count += units(step.scalar);
    i += step.length;
  }
  return count;
}

}  // namespace

bool isValidUTF8(std::string_view bytes) {
  const unsigned char* p = bytesOf(bytes);
  const std::size_t n = bytes.size();
  std::size_t i = asciiRun(p, n);
  if (i == n) return true;
  // From the first byte beyond ASCII on, a long rest goes to the vector check: text in most languages mixes
  // both, and a check that stops at every character beyond ASCII cost more than reading the text. A short
  // rest is checked here, where the vector check's set-up would cost more than the check.
  constexpr std::size_t kVectorCheckFrom = 64;
  if (n - i >= kVectorCheckFrom) return simdjson::validate_utf8(bytes.data() + i, n - i);
  while (i < n) {
    i += asciiRun(p + i, n - i);
    if (i >= n) break;
    const auto step = decodeStep(p + i, n - i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

std::string repairUTF8(std::string_view bytes) {
  const unsigned char* p = bytesOf(bytes);
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  std::string out;
  bool copying = false;  // set once the first ill-formed sequence is seen
  std::size_t cleanUntil = 0;
  while (i < n) {
    i += asciiRun(p + i, n - i);
    if (i >= n) break;
    const auto step = decodeStep(p + i, n - i);
    if (!step.valid) {
      if (!copying) {
        out.reserve(n + 16);
        copying = true;
      }
      out.append(bytes.data() + cleanUntil, i - cleanUntil);
      out.append("\xEF\xBF\xBD");
      cleanUntil = i + step.length;
    }
    i += step.length;
  }
  if (!copying) return std::string(bytes);
  out.append(bytes.data() + cleanUntil, n - cleanUntil);
  return out;
}

std::size_t completeUTF8Prefix(std::string_view bytes) {
  const unsigned char* p = bytesOf(bytes);
  const std::size_t n = bytes.size();
  // An incomplete sequence is a lead byte and up to two continuation bytes at the very end.
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const std::size_t start = n - back;
    const unsigned char b = p[start];
    if (detail::isContinuationByte(b)) continue;
    if (b < 0xC2 || b > 0xF4) return n;
    const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (back >= need) return n;
    // A sequence cut short by the end consumes every byte up to it; an ill-formed one stops earlier.
    return decodeStep(p + start, back).length == back ? start : n;
  }
  return n;
}

std::size_t scalarCount(std::string_view utf8) {
  return unitCount(utf8, [](char32_t) -> std::size_t { return 1; });
}

std::string_view scalarPrefix(std::string_view utf8, std::size_t count) {
  const unsigned char* p = bytesOf(utf8);
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  while (i < n && count > 0) {
    if (p[i] < 0x80) {
      ++i;
    } else {
      i += decodeStep(p + i, n - i).length;
    }
    --count;
  }
  return utf8.substr(0, i);
}

std::size_t nextScalarBoundary(std::string_view utf8, std::size_t offset) {
  const unsigned char* p = bytesOf(utf8);
  const std::size_t n = utf8.size();
  if (offset >= n) return n;
  if (!detail::isContinuationByte(p[offset])) return offset;
  // The scalar that may cover `offset` starts at most three bytes before it.
  std::size_t start = offset;
  while (start > 0 && offset - start < 3 && detail::isContinuationByte(p[start])) --start;
  while (start < offset) start += decodeStep(p + start, n - start).length;
  return start;
}

std::string_view bytePrefix(std::string_view utf8, std::size_t maxBytes) {
  const unsigned char* p = bytesOf(utf8);
  const std::size_t n = utf8.size();
  if (maxBytes >= n) return utf8;
  if (!detail::isContinuationByte(p[maxBytes])) return utf8.substr(0, maxBytes);
  std::size_t start = maxBytes;
  while (start > 0 && maxBytes - start < 3 && detail::isContinuationByte(p[start])) --start;
  std::size_t cut = start;
  while (true) {
    const std::size_t next = start + decodeStep(p + start, n - start).length;
    if (next > maxBytes) break;
    cut = start = next;
  }
  return utf8.substr(0, cut);
}

ScalarAt scalarAt(std::string_view utf8, std::size_t offset) {
  const auto step = detail::decodeStep(bytesOf(utf8) + offset, utf8.size() - offset);
  return {step.scalar, step.length};
}

void appendScalar(std::string& out, char32_t scalar) { detail::appendUTF8(out, scalar); }

bool isWhiteSpace(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::size_t utf16Count(std::string_view utf8) {
  return unitCount(utf8, [](char32_t scalar) -> std::size_t { return scalar >= 0x10000 ? 2 : 1; });
}

std::u16string toUTF16(std::string_view utf8) {
  const unsigned char* p = bytesOf(utf8);
  const std::size_t n = utf8.size();
  std::u16string out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      out.push_back(p[i++]);
      continue;
    }
    const auto step = decodeStep(p + i, n - i);
    i += step.length;
    char16_t units[2];
    out.append(units, writeUTF16(step.scalar, units));
  }
  return out;
}

std::optional<std::size_t> wellFormedToUTF16(std::string_view utf8, char16_t* out) {
  const unsigned char* p = bytesOf(utf8);
  const std::size_t n = utf8.size();
  char16_t* const start = out;
  std::size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Sixteen ASCII bytes at a time, each widened to a unit.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16, out += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      if (_mm_movemask_epi8(bytes) != 0) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    }
    if (i >= n) break;
#endif
    if (p[i] < 0x80) {
      *out++ = p[i++];
      continue;
    }
    const auto step = decodeStep(p + i, n - i);
    if (!step.valid) return std::nullopt;
    i += step.length;
    out += writeUTF16(step.scalar, out);
  }
  return static_cast<std::size_t>(out - start);
}

std::string fromUTF16(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = detail::kReplacement;  // unpaired surrogate
    }
    detail::appendUTF8(out, c);
  }
  return out;
}

}  // namespace quv::text
