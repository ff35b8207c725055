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
std::once_flag tableBuilt;

void buildTable() {
  for (unsigned a = 0; a < 256; ++a) {
    const std::uint8_t b = inverse(static_cast<std::uint8_t>(a));
    table[a] =
        static_cast<std::uint8_t>(b ^ rotateLeft(b, 1) ^ rotateLeft(b, 2) ^ rotateLeft(b, 3) ^ rotateLeft(b, 4) ^ 0x63);
  }
}

// SubBytes and ShiftRows in one pass: row r of the column-major state moves r places to the left, each byte
// through the S-box on its way.
constexpr std::array<std::uint8_t, 16> kShiftedFrom = {0, 5, 10, 15, 4, 9, 14, 3, 8, 13, 2, 7, 12, 1, 6, 11};

void subBytesShiftRows(Block& s, const std::array<std::uint8_t, 256>& box) {
  const Block t = s;
  for (int i = 0; i < 16; ++i) s[i] = box[t[kShiftedFrom[i]]];
}

void mixColumns(Block& s) {
  for (int column = 0; column < 4; ++column) {
    std::uint8_t* c = &s[4 * column];
    const std::uint8_t a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3];
    const std::uint8_t all = a0 ^ a1 ^ a2 ^ a3;
    // 2a0 + 3a1 + a2 + a3 = a0 + (all) + 2(a0 + a1), and so on round the column.
    c[0] = static_cast<std::uint8_t>(a0 ^ all ^ xtime(a0 ^ a1));
    c[1] = static_cast<std::uint8_t>(a1 ^ all ^ xtime(a1 ^ a2));
    c[2] = static_cast<std::uint8_t>(a2 ^ all ^ xtime(a2 ^ a3));
    c[3] = static_cast<std::uint8_t>(a3 ^ all ^ xtime(a3 ^ a0));
  }
}

void addRoundKey(Block& state, const RoundKeys& keys, int round) {
  for (int i = 0; i < 16; ++i) state[i] ^= keys[16 * round + i];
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
  Block state = block;
  addRoundKey(state, roundKeys, 0);
  for (int round = 1; round < 14; ++round) {
    subBytesShiftRows(state, box);
    mixColumns(state);
    addRoundKey(state, roundKeys, round);
  }
  subBytesShiftRows(state, box);
  addRoundKey(state, roundKeys, 14);
  return state;
}

}  // namespace quv::AES
