#include "engine/net/line_splitter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base/text.h"

namespace quv::net {

namespace {

// Bytes that are a break or may start one.
constexpr std::array<bool, 256> breakStarts = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {0x0A, 0x0B, 0x0C, 0x0D, 0xC2, 0xE2}) t[c] = true;
  return t;
}();

// The first position from `i` on whose byte is a break or may start one; `size` when there is none. Answer
// text is mostly letters and, in many languages, multi-byte characters: sixteen bytes are looked at a time
// whatever they hold, so neither stops the search. Where the two bytes after each of them can be seen too,
// only a whole NEL, LS or PS stops it, not every character that begins as they do (curly quotes and dashes
// begin with E2 as LS and PS do).
std::size_t nextBreakStart(const unsigned char* data, std::size_t i, std::size_t size) {
#if defined(__SSE2__)
  const __m128i lineFeed = _mm_set1_epi8(0x0A);
  const __m128i three = _mm_set1_epi8(3);
  const __m128i c2 = _mm_set1_epi8(static_cast<char>(0xC2));
  const __m128i e2 = _mm_set1_epi8(static_cast<char>(0xE2));
  const __m128i x85 = _mm_set1_epi8(static_cast<char>(0x85));
  const __m128i x80 = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i xA8 = _mm_set1_epi8(static_cast<char>(0xA8));
  const __m128i one = _mm_set1_epi8(1);
  for (; i + 18 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 2));
    // LF, VT, FF and CR are the bytes at most three above LF (as unsigned bytes).
    const __m128i fromLineFeed = _mm_sub_epi8(v, lineFeed);
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(fromLineFeed, three), fromLineFeed);
    // NEL is C2 85; LS and PS are E2 80 A8 and E2 80 A9 (A8 or A9: at most one above A8).
    const __m128i nel = _mm_and_si128(_mm_cmpeq_epi8(v, c2), _mm_cmpeq_epi8(next, x85));
    const __m128i fromA8 = _mm_sub_epi8(after, xA8);
    const __m128i lsOrPs = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(v, e2), _mm_cmpeq_epi8(next, x80)),
                                         _mm_cmpeq_epi8(_mm_min_epu8(fromA8, one), fromA8));
    if (const int mask = _mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(nel, lsOrPs)))) {
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
  }
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i fromLineFeed = _mm_sub_epi8(v, lineFeed);
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(fromLineFeed, three), fromLineFeed);
    const __m128i lead = _mm_or_si128(_mm_cmpeq_epi8(v, c2), _mm_cmpeq_epi8(v, e2));
    if (const int mask = _mm_movemask_epi8(_mm_or_si128(control, lead))) {
      return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
  }
#endif
  while (i < size && !breakStarts[data[i]]) ++i;
  return i;
}

#if defined(__SSE2__)
// The breaks that begin in the 16 bytes at `p`, as bits; the two bytes after them are read too.
[[gnu::always_inline]] inline std::uint64_t breaksIn16(const unsigned char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
  const __m128i fromLineFeed = _mm_sub_epi8(v, _mm_set1_epi8(0x0A));
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(fromLineFeed, _mm_set1_epi8(3)), fromLineFeed);
  const __m128i nel = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC2))),
                                    _mm_cmpeq_epi8(next, _mm_set1_epi8(static_cast<char>(0x85))));
  const __m128i fromA8 = _mm_sub_epi8(after, _mm_set1_epi8(static_cast<char>(0xA8)));
  const __m128i lsOrPs = _mm_and_si128(
      _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE2))),
                    _mm_cmpeq_epi8(next, _mm_set1_epi8(static_cast<char>(0x80)))),
      _mm_cmpeq_epi8(_mm_min_epu8(fromA8, _mm_set1_epi8(1)), fromA8));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(nel, lsOrPs))));
}

// The control breaks (LF, VT, FF, CR) in the 16 bytes at `p`, as bits, and whether any byte there may begin a
// multi-byte break.
[[gnu::always_inline]] inline std::uint64_t controlsIn16(const unsigned char* p, __m128i& leads) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i fromLineFeed = _mm_sub_epi8(v, _mm_set1_epi8(0x0A));
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(fromLineFeed, _mm_set1_epi8(3)), fromLineFeed);
  leads = _mm_or_si128(leads, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC2))),
                                           _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE2)))));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(control));
}

// The whole breaks that begin in the 64 bytes at `p` (the two bytes after them are read too), as bits. Most text
// has no byte that may begin a multi-byte break; then the control breaks are all.
[[gnu::always_inline]] inline std::uint64_t breaksIn64(const unsigned char* p) {
  __m128i leads = _mm_setzero_si128();
  const std::uint64_t controls = controlsIn16(p, leads) | controlsIn16(p + 16, leads) << 16 |
                                 controlsIn16(p + 32, leads) << 32 | controlsIn16(p + 48, leads) << 48;
  if (_mm_movemask_epi8(leads) == 0) return controls;
  return breaksIn16(p) | breaksIn16(p + 16) << 16 | breaksIn16(p + 32) << 32 | breaksIn16(p + 48) << 48;
}
#endif

}  // namespace

void LineSplitter::emit(std::string_view line, LineBatch& lines) {
  if (!line.empty()) lines.add(line);
}

void repairUTF8Lines(LineBatch& lines, std::size_t first) {
  if (first >= lines.size()) return;
  // The new bytes as a whole, and no line starting inside a character: then every line is well-formed.
  const std::size_t begin = first == 0 ? 0 : lines.ends[first - 1];
  bool whole = text::isValidUTF8(std::string_view(lines.bytes).substr(begin));
  for (std::size_t i = first; whole && i < lines.size(); ++i) {
    const std::string_view line = lines.line(i);
    whole = line.empty() || (static_cast<unsigned char>(line.front()) & 0xC0) != 0x80;
  }
  if (whole) return;
  LineBatch repaired;
  for (std::size_t i = first; i < lines.size(); ++i) {
    const std::string_view line = lines.line(i);
    repaired.add(text::isValidUTF8(line) ? std::string(line) : text::repairUTF8(line));
  }
  lines.bytes.resize(begin);
  lines.ends.resize(first);
  for (std::size_t i = 0; i < repaired.size(); ++i) lines.add(repaired.line(i));
}

std::size_t LineSplitter::scan(std::string_view text, std::size_t& from, LineBatch& lines) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t lineStart = 0;
  std::size_t i = from;
  // The lines are copied straight into the batch's room, which needs no more than the text's bytes.
  std::string& out = lines.bytes;
  const std::size_t base = out.size();
  out.resize_and_overwrite(base + size, [&](char* room, std::size_t) {
    std::size_t used = base;
    const auto line = [&](std::size_t begin, std::size_t end) {
      if (end == begin) return;  // never an empty line
      std::memcpy(room + used, data + begin, end - begin);
      used += end - begin;
      lines.ends.push_back(static_cast<std::uint32_t>(used));
    };
#if defined(__SSE2__)
    // Sixty-four bytes at a time while the two after them can be seen: their breaks found as one mask, which is
    // then read bit by bit, so a short line costs a few instructions rather than a search of its own. Only whole
    // breaks are bits (the bytes after a break's first are never one), so each bit ends a line.
    for (; i + 66 <= size; i += 64) {
      for (std::uint64_t mask = breaksIn64(data + i); mask != 0; mask &= mask - 1) {
        const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(mask));
        const unsigned char c = data[at];
        line(lineStart, at);
        lineStart = at + (c <= 0x0D ? 1 : c == 0xC2 ? 2 : 3);
      }
    }
    // A break found last may reach past the bytes searched.
    i = std::max(i, lineStart);
#endif
    while (i < size) {
      i = nextBreakStart(data, i, size);
      if (i >= size) break;
      const unsigned char c = data[i];
      std::size_t breakLength = 0;
      if (c <= 0x0D) {
        breakLength = 1;  // CR LF gives an empty line between the two, which is never delivered
      } else if (c == 0xC2) {
        if (i + 1 >= size) break;  // wait for the next byte
        breakLength = data[i + 1] == 0x85 ? 2 : 0;
      } else {  // 0xE2
        if (i + 1 >= size || (data[i + 1] == 0x80 && i + 2 >= size)) break;
        breakLength = (data[i + 1] == 0x80 && (data[i + 2] == 0xA8 || data[i + 2] == 0xA9)) ? 3 : 0;
      }
      if (breakLength == 0) {
        ++i;
        continue;
      }
      line(lineStart, i);
      i += breakLength;
      lineStart = i;
    }
    return used;
  });
  from = i - lineStart;
  return lineStart;
}

void LineSplitter::feed(std::string_view bytes, LineBatch& lines) {
  const std::size_t first = lines.size();
  while (!bytes.empty()) {
    if (pending_.empty()) {
      // Lines wholly inside this piece are cut from it directly; only the unfinished tail is kept.
      std::size_t from = 0;
      std::size_t consumed = scan(bytes, from, lines);
      pending_.assign(bytes.substr(consumed));
      scanned_ = from;
      break;
    }
    // Finish the kept line with the bytes up to the next single-byte break, then go on in place. Cutting
    // the piece anywhere gives the same lines, so multi-byte breaks are still found.
    std::size_t take = 0;
    while (take < bytes.size() && !(static_cast<unsigned char>(bytes[take]) <= 0x0D &&
                                    static_cast<unsigned char>(bytes[take]) >= 0x0A)) {
      ++take;
    }
    take = std::min(take + 1, bytes.size());
    pending_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    std::size_t consumed = scan(pending_, scanned_, lines);
    pending_.erase(0, consumed);
  }
  repairUTF8Lines(lines, first);
}

void LineSplitter::finish(LineBatch& lines) {
  const std::size_t first = lines.size();
  emit(pending_, lines);
  pending_.clear();
  scanned_ = 0;
  repairUTF8Lines(lines, first);
}

void LineSplitter::feed(std::string_view bytes, std::vector<std::string>& lines) {
  LineBatch batch;
  feed(bytes, batch);
  for (std::size_t i = 0; i < batch.size(); ++i) lines.emplace_back(batch.line(i));
}

void LineSplitter::finish(std::vector<std::string>& lines) {
  LineBatch batch;
  finish(batch);
  for (std::size_t i = 0; i < batch.size(); ++i) lines.emplace_back(batch.line(i));
}

}  // namespace quv::net
