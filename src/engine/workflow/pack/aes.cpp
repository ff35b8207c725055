#include "engine/workflow/pack/aes.h"

#include <mutex>

namespace quv::AES {

namespace {

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr std::uint8_t xtime(std::uint8_t a) {
  return static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1b : 0x00));
}

constexpr std::uint8_t multiply(std::uint8_t a, std::uint8_t b) {
  std::uint8_t product = 0;
  while (b != 0) {
    if (b & 1) product ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return product;
}

// a^254, which is a's inverse for every a but 0 (and 0 for 0).
constexpr std::uint8_t inverse(std::uint8_t a) {
  std::uint8_t result = 1;
  std::uint8_t power = a;
  for (unsigned exponent = 254; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = multiply(result, power);
    power = multiply(power, power);
  }
  return a == 0 ? 0 : result;
}

constexpr std::uint8_t rotateLeft(std::uint8_t b, int n) {
  return static_cast<std::uint8_t>((b << n) | (b >> (8 - n)));
}

std::array<std::uint8_t, 256> table;
// SubBytes and MixColumns of a byte in row 0 of a column: the column (2s, s, s, 3s) as a big-endian word; a
// byte in row r gives the same word rotated right by 8r bits.
std::array<std::uint32_t, 256> roundTable;
std::once_flag tableBuilt;

void buildTable() {
  for (unsigned a = 0; a < 256; ++a) {
    const std::uint8_t b = inverse(static_cast<std::uint8_t>(a));
    const auto s =
        static_cast<std::uint8_t>(b ^ rotateLeft(b, 1) ^ rotateLeft(b, 2) ^ rotateLeft(b, 3) ^ rotateLeft(b, 4) ^ 0x63);
    table[a] = s;
    roundTable[a] = std::uint32_t{xtime(s)} << 24 | std::uint32_t{s} << 16 | std::uint32_t{s} << 8 |
                    static_cast<std::uint8_t>(xtime(s) ^ s);
  }
}

std::uint32_t rotateRight(std::uint32_t w, int n) { return (w >> n) | (w << (32 - n)); }

std::uint32_t keyWord(const RoundKeys& keys, int word) {
  const std::uint8_t* p = &keys[4 * word];
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

const std::array<std::uint8_t, 256>& sbox() {
  std::call_once(tableBuilt, buildTable);
  return table;
}

RoundKeys expand(const Key& key) {
  const auto& box = sbox();
  RoundKeys w{};
  for (int i = 0; i < 32; ++i) w[i] = key[i];
  std::uint8_t roundConstant = 0x01;
  for (int word = 8; word < 60; ++word) {
    std::uint8_t temp[4] = {w[4 * word - 4], w[4 * word - 3], w[4 * word - 2], w[4 * word - 1]};
    if (word % 8 == 0) {
      const std::uint8_t first = temp[0];
      temp[0] = static_cast<std::uint8_t>(box[temp[1]] ^ roundConstant);
      temp[1] = box[temp[2]];
      temp[2] = box[temp[3]];
      temp[3] = box[first];
      roundConstant = xtime(roundConstant);
    } else if (word % 8 == 4) {
      for (auto& b : temp) b = box[b];
    }
    for (int i = 0; i < 4; ++i) w[4 * word + i] = static_cast<std::uint8_t>(w[4 * (word - 8) + i] ^ temp[i]);
  }
  return w;
}

Block encrypt(const RoundKeys& roundKeys, const Block& block) {
  const auto& box = sbox();
  const auto& t = roundTable;
  // The state as four big-endian column words.
  std::uint32_t c[4];
  for (int i = 0; i < 4; ++i) {
    c[i] = (std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
            std::uint32_t{block[4 * i + 2]} << 8 | block[4 * i + 3]) ^
           keyWord(roundKeys, i);
  }
  // SubBytes, ShiftRows (row r of column i comes from column i + r) and MixColumns through the round table.
  for (int round = 1; round < 14; ++round) {
    std::uint32_t n[4];
    for (int i = 0; i < 4; ++i) {
      n[i] = t[c[i] >> 24] ^ rotateRight(t[(c[(i + 1) & 3] >> 16) & 0xff], 8) ^
             rotateRight(t[(c[(i + 2) & 3] >> 8) & 0xff], 16) ^ rotateRight(t[c[(i + 3) & 3] & 0xff], 24) ^
             keyWord(roundKeys, 4 * round + i);
    }
    for (int i = 0; i < 4; ++i) c[i] = n[i];
  }
  // The last round has no MixColumns.
  Block out;
  for (int i = 0; i < 4; ++i) {
    for (int r = 0; r < 4; ++r) {
      out[4 * i + r] = static_cast<std::uint8_t>(box[(c[(i + r) & 3] >> (24 - 8 * r)) & 0xff] ^ roundKeys[224 + 4 * i + r]);
    }
  }
  return out;
}

}  // namespace quv::AES
