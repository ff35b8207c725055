/*
 * Folds whole 64-byte blocks into the eight-word SHA-256 state by one of two routes that give the
 * same result. compress tries the SHA instructions first and falls back to plain C++ when
 * accelerated reports false. Both routes share the round constants and add each block's result to
 * the state it started from, so blocks must be passed in message order. Padding and partial blocks
 * are left to the caller.
 */
#include "engine/base/sha256_blocks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define QUV_SHA256_X86 1
#endif

namespace quv::sha256_blocks {

namespace {

// The 16-byte alignment is required by _mm_load_si128 in shaBlocks, which reads four constants at
// a time.
alignas(16) constexpr std::array<std::uint32_t, 64> kRoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// n must stay within 1 to 31: with 0 the left shift would be by 32, which is undefined.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
constexpr std::uint32_t bigSigma0(std::uint32_t x) { return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22); }
constexpr std::uint32_t bigSigma1(std::uint32_t x) { return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25); }
constexpr std::uint32_t smallSigma0(std::uint32_t x) { return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3); }
constexpr std::uint32_t smallSigma1(std::uint32_t x) { return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10); }
// Picks bit by bit, y where x is 1 and z where it is 0: x=1100, y=1010, z=0110 gives 1010.
constexpr std::uint32_t choose(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) ^ (~x & z); }
constexpr std::uint32_t majority(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x & y) ^ (x & z) ^ (y & z);
}

std::uint32_t readBigEndian(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void portableBlock(State& state, const std::uint8_t* block) {
  std::uint32_t w[64];
  for (int t = 0; t < 16; ++t) w[t] = readBigEndian(block + 4 * t);
  // Each later word depends on earlier ones, so the order is fixed: w[16] comes from w[14], w[9],
  // w[1] and w[0]. Sums wrap modulo 2^32, as the algorithm wants.
  for (int t = 16; t < 64; ++t) w[t] = smallSigma1(w[t - 2]) + w[t - 7] + smallSigma0(w[t - 15]) + w[t - 16];

  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int t = 0; t < 64; ++t) {
    const std::uint32_t t1 = h + bigSigma1(e) + choose(e, f, g) + kRoundConstants[t] + w[t];
    const std::uint32_t t2 = bigSigma0(a) + majority(a, b, c);
    // The variables shift down from h to a so that each one is read before it is overwritten; e
    // must take d before d takes c.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

#ifdef QUV_SHA256_X86

// Checks all three instruction sets that shaBlocks is compiled for. A processor without CPUID leaf
// 7 makes the second query fail, which counts as no support.
bool hasSHAInstructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool sse41 = (c & (1u << 19)) != 0, ssse3 = (c & (1u << 9)) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return sse41 && ssse3 && (b & (1u << 29)) != 0;
}

// The state is kept as the instructions want it: A B E F in one register and C D G H in the other. Each group
// of four rounds takes four message words; the schedule's next words are made two and three groups ahead.
__attribute__((target("sha,sse4.1,ssse3"))) void shaBlocks(State& state, const std::uint8_t* blocks,
                                                            std::size_t count) {
  // Reverses the bytes within each 32-bit word, since the message is big-endian and the lanes are
  // little-endian.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i cdgh = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  // From the lowest lane up, the loads hold a b c d and e f g h. The shuffles turn them into b a d
  // c and h g f e; the align then joins f e b a, and the blend h g d c.
  tmp = _mm_shuffle_epi32(tmp, 0xB1);
  cdgh = _mm_shuffle_epi32(cdgh, 0x1B);
  __m128i abef = _mm_alignr_epi8(tmp, cdgh, 8);
  cdgh = _mm_blend_epi16(cdgh, tmp, 0xF0);

  for (; count > 0; --count, blocks += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[4];
#pragma GCC unroll 16
    for (int g = 0; g < 16; ++g) {
      if (g < 4) {
        w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)), byteSwap);
      }
      __m128i msg = _mm_add_epi32(w[g % 4],
                                  _mm_load_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * g])));
      // Does two rounds with the low two words of msg. The result is the new A B E F while the old
      // abef serves as the new C D G H, so the two variables swap roles; the second call, fed the
      // high two words, swaps them back.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
      // Completes the words for group g + 1, whose slot already holds the msg1 part. At g = 3 the
      // align picks words 9 to 12, the w[t - 7] terms of words 16 to 19, and msg2 adds the
      // smallSigma1 terms.
      if (g >= 3 && g <= 14) {
        __m128i& next = w[(g + 1) % 4];
        next = _mm_add_epi32(next, _mm_alignr_epi8(w[g % 4], w[(g + 3) % 4], 4));
        next = _mm_sha256msg2_epu32(next, w[g % 4]);
      }
      msg = _mm_shuffle_epi32(msg, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, msg);
      // Starts the words for group g + 3 in the slot of group g - 1. It must follow the step
      // above, which still reads that slot's original words. The last start, at g = 12, serves
      // group 15.
      if (g >= 1 && g <= 12) w[(g + 3) % 4] = _mm_sha256msg1_epu32(w[(g + 3) % 4], w[g % 4]);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }

  // Undoes the lane order set up before the loop, back to a b c d and e f g h.
  tmp = _mm_shuffle_epi32(abef, 0x1B);
  cdgh = _mm_shuffle_epi32(cdgh, 0xB1);
  abef = _mm_blend_epi16(tmp, cdgh, 0xF0);
  cdgh = _mm_alignr_epi8(cdgh, tmp, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), abef);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), cdgh);
}

#endif

}  // namespace

void portable(State& state, const std::uint8_t* blocks, std::size_t count) {
  for (; count > 0; --count, blocks += 64) portableBlock(state, blocks);
}

bool accelerated(State& state, const std::uint8_t* blocks, std::size_t count) {
#ifdef QUV_SHA256_X86
  // The processor is queried once, on the first call; initialisation of a local static is
  // thread-safe.
  static const bool available = hasSHAInstructions();
  if (!available) return false;
  shaBlocks(state, blocks, count);
  return true;
#else
  (void)state;
  (void)blocks;
  (void)count;
  return false;
#endif
}

void compress(State& state, const std::uint8_t* blocks, std::size_t count) {
  if (!accelerated(state, blocks, count)) portable(state, blocks, count);
}

}  // namespace quv::sha256_blocks
