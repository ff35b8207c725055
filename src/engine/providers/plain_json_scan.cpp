#include "engine/providers/plain_json_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base/text.h"

namespace quv::plain_json_scan {

bool take(std::string_view& rest, std::string_view expected) {
  if (!rest.starts_with(expected)) return false;
  rest.remove_prefix(expected.size());
  return true;
}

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

namespace {

// The first position from `at` on whose byte is a quote, a backslash or a control character, or the size when
// there is none; sets `wide` when a byte beyond ASCII comes before it. Sixteen bytes are looked at a time.
std::size_t nextSpecial(std::string_view text, std::size_t at, bool& wide) {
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
#endif
  for (; at < size; ++at) {
    const unsigned char c = data[at];
    if (c == '"' || c == '\\' || c < 0x20) return at;
    wide = wide || c >= 0x80;
  }
  return size;
}

}  // namespace

std::optional<std::string_view> takeString(std::string_view& rest, std::string& scratch) {
  bool escaped = false;
  bool wide = false;  // a byte beyond ASCII: the bytes are checked as UTF-8
  std::size_t copied = 0;  // with escapes: the bytes before this are in `scratch`
  for (std::size_t at = nextSpecial(rest, 0, wide); at < rest.size(); at = nextSpecial(rest, at, wide)) {
    const char c = rest[at];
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
    if (c != '\\' || at + 1 >= rest.size()) return std::nullopt;  // a control character, or a cut escape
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

}  // namespace quv::plain_json_scan
