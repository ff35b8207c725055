#include "engine/dispatch/push_whole_lines.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/base/cpu_features.h"
#include "engine/dispatch/push_line_copies.h"
#include "engine/dispatch/push_lines.h"

namespace quv::push {

namespace {

// Ways of reading a text 64 bytes at a time: the line feeds of each 64 bytes as bits, and on the way whether
// any byte is 0x80 or more; each with the step its lines are copied in.
#if defined(__SSE2__)
struct SSE2Blocks : PlainCopies {
  [[gnu::always_inline]] std::uint64_t lineFeeds(const char* p) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    highs_ = _mm_or_si128(highs_, _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)));
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, lf)))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, lf)))) << 16 |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, lf)))) << 32 |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(d, lf)))) << 48;
  }
  bool ascii() const { return _mm_movemask_epi8(highs_) == 0; }

 private:
  __m128i highs_ = _mm_setzero_si128();
};
using PlainBlocks = SSE2Blocks;
#else
struct ByteBlocks : PlainCopies {
  std::uint64_t lineFeeds(const char* p) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < 64; ++i) {
      mask |= static_cast<std::uint64_t>(p[i] == '\n') << i;
      highs_ |= static_cast<unsigned char>(p[i]) & 0x80u;
    }
    return mask;
  }
  bool ascii() const { return highs_ == 0; }

 private:
  unsigned highs_ = 0;
};
using PlainBlocks = ByteBlocks;
#endif

#if defined(__x86_64__)
// SSE2Blocks in half the steps, for processors that have AVX2, and copies a 32-byte step in one move (a plain
// copy of 32 bytes is built as two of 16 even here).
struct AVX2Blocks {
  [[gnu::target("avx2")]] std::uint64_t lineFeeds(const char* p) {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    highs_ = _mm256_or_si256(highs_, _mm256_or_si256(a, b));
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lf)))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lf))))
               << 32;
  }
  [[gnu::target("avx2")]] bool ascii() const { return _mm256_movemask_epi8(highs_) == 0; }
  [[gnu::target("avx2")]] static void copy32(char* to, const char* from) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
  }

 private:
  __m256i highs_{};
};
#endif

// 64 bytes of the text at a time: the line feeds of each 64 bytes found as one bit mask, each line copied
// straight into the room and its end gathered on the stack for a window of the text, then added to the ends at
// once. The state is kept in locals, which the copies cannot write over, so that it stays in registers.
template <class Blocks>
WholeLines cutWith(std::string_view bytes, std::size_t from, char* room, std::size_t used,
                   std::vector<std::uint32_t>& ends) {
  constexpr std::size_t windowSize = 2048;  // bytes of the text, and so at most as many ends
  constexpr std::size_t readAhead = 1024;   // bytes of the text asked for before they are read
  const char* const text = bytes.data();
  const std::size_t size = bytes.size();
  Blocks blocks;
  std::uint32_t window[windowSize];
  struct Place {
    std::size_t from;    // in the text
    std::size_t used;    // of the room
    std::uint32_t* end;  // in the window
  };
  // The lines whose line feeds are the bits of `mask`, for the 64 bytes from `at`.
  auto lines = [text, size, room](Place place, std::uint64_t mask, std::size_t at, auto roomy) {
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t lf = at + static_cast<unsigned>(std::countr_zero(mask));
      std::size_t length = lf - place.from;
      if constexpr (roomy) {
        length -= text[lf - 1] == '\r' ? 1 : 0;
        copyLineOver<Blocks>(room + place.used, text + place.from, length);
      } else {
        if (length > 0 && text[lf - 1] == '\r') --length;
        if (length > PushLineCutter::maxLine) {
          place.from = lf + 1;
          continue;
        }
        if (lf + overCopy <= size) {
          copyLineOver<Blocks>(room + place.used, text + place.from, length);
        } else {
          copyLine(room + place.used, text + place.from, length);
        }
      }
      place.used += length;
      *place.end++ = static_cast<std::uint32_t>(place.used);
      place.from = lf + 1;
    }
    return place;
  };
  // The line feeds of the 64 bytes from `at`, with the bytes some way ahead asked for meanwhile: fetched from
  // the outer caches only when reached, they would keep each block waiting, the more so after a turn of the line
  // loop that was not foreseen. (Asking for bytes past the text's end is harmless.)
  const auto feedsAt = [&blocks, text](std::size_t at) {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(text + at) + readAhead));
    return blocks.lineFeeds(text + at);
  };
  Place place{from, used, window};
  std::size_t at = from;
  while (at < size) {
    const std::size_t stop = std::min(size, at + windowSize);
    place.end = window;
    // The blocks of a roomy window have lines each at most maxLine long, with the slack of copyLineOver in the
    // text after their line feeds (and so, never being longer than the bytes they come from, in the room after
    // theirs) and a byte before their line feeds: a CR to drop or, for an empty line, the line feed before.
    if (place.from > 0 && stop - place.from <= PushLineCutter::maxLine) {
      const std::size_t roomyStop = size < 64 + overCopy ? 0 : std::min(stop, size - (64 + overCopy) + 1);
      for (; at < roomyStop; at += 64) place = lines(place, feedsAt(at), at, std::true_type{});
    }
    for (; at + 64 <= stop; at += 64) place = lines(place, feedsAt(at), at, std::false_type{});
    if (at < stop) {  // the last bytes, padded with zeros that are neither line feeds nor high
      alignas(16) char last[64] = {};
      std::memcpy(last, text + at, stop - at);
      place = lines(place, blocks.lineFeeds(last), at, std::false_type{});
      at = stop;
    }
    ends.insert(ends.end(), window, place.end);
  }
  return {place.from, place.used, blocks.ascii()};
}
}  // namespace

WholeLines cutWholeLinesPlainly(std::string_view bytes, std::size_t from, char* room, std::size_t used,
                                std::vector<std::uint32_t>& ends) {
  return cutWith<PlainBlocks>(bytes, from, room, used, ends);
}

#if defined(__x86_64__)
// Flattened, so that the reading of the blocks and the copies are built for AVX2 in here.
[[gnu::target("avx2,bmi,bmi2"), gnu::flatten]] WholeLines cutWholeLinesWithAVX2(
    std::string_view bytes, std::size_t from, char* room, std::size_t used, std::vector<std::uint32_t>& ends) {
  return cutWith<AVX2Blocks>(bytes, from, room, used, ends);
}

#endif

WholeLines cutWholeLines(std::string_view bytes, std::size_t from, char* room, std::size_t used,
                         std::vector<std::uint32_t>& ends) {
#if defined(__x86_64__)
  if (cpu::haveAVX2()) return cutWholeLinesWithAVX2(bytes, from, room, used, ends);
#endif
  return cutWholeLinesPlainly(bytes, from, room, used, ends);
}

}  // namespace quv::push
