// Hand-built raw DEFLATE streams for the inflater's tests: bits least significant first, Huffman codes most
// significant bit first, the fixed codes of RFC 1951 and dynamic block headers from chosen code lengths.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quv::test {

class DeflateWriter {
 public:
  // `n` bits of `value`, lowest first (header fields, extra bits).
  DeflateWriter& bits(std::uint32_t value, int n) {
    for (int i = 0; i < n; ++i) bit((value >> i) & 1);
    return *this;
  }
  // A Huffman code of `length` bits, its most significant bit first.
  DeflateWriter& code(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) bit((value >> i) & 1);
    return *this;
  }
  DeflateWriter& code(const std::pair<std::uint32_t, int>& c) { return code(c.first, c.second); }

  // A block header: the final bit and the 2-bit type.
  DeflateWriter& header(bool final, int type) {
    return bits(final ? 1 : 0, 1).bits(static_cast<std::uint32_t>(type), 2);
  }

  // A symbol of the fixed literal/length code (0 to 287).
  DeflateWriter& fixedSymbol(int symbol) {
    if (symbol < 144) return code(0x30 + symbol, 8);
    if (symbol < 256) return code(0x190 + symbol - 144, 9);
    if (symbol < 280) return code(symbol - 256, 7);
    return code(0xc0 + symbol - 280, 8);
  }
  // A symbol of the fixed distance code (5 bits, 0 to 31).
  DeflateWriter& fixedDistance(int symbol) { return code(static_cast<std::uint32_t>(symbol), 5); }

  // The stream so far, the last byte padded with zero bits.
  std::string bytes() const {
    std::string out = bytes_;
    if (count_ > 0) out.push_back(static_cast<char>(pending_));
    return out;
  }

 private:
  void bit(std::uint32_t b) {
    pending_ |= b << count_;
    if (++count_ == 8) {
      bytes_.push_back(static_cast<char>(pending_));
      pending_ = 0;
      count_ = 0;
    }
  }

  std::string bytes_;
  std::uint32_t pending_ = 0;
  int count_ = 0;
};

// The canonical codes of RFC 1951 section 3.2.2 for `lengths` (code, length) per symbol; length 0 is unused.
inline std::vector<std::pair<std::uint32_t, int>> canonicalCodes(const std::vector<int>& lengths) {
  std::array<int, 16> counts{};
  for (const int length : lengths) ++counts[length];
  counts[0] = 0;
  std::array<std::uint32_t, 16> next{};
  std::uint32_t code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + static_cast<std::uint32_t>(counts[bits - 1])) << 1;
    next[bits] = code;
  }
  std::vector<std::pair<std::uint32_t, int>> codes(lengths.size());
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] != 0) codes[symbol] = {next[lengths[symbol]]++, lengths[symbol]};
  }
  return codes;
}

// The header of a dynamic block for the literal/length and distance code lengths given: every length written
// as a symbol of a code-length code in which the lengths 0 to 15 have 4 bits each (no repeats). Returns the
// literal/length and distance codes the block then uses.
struct DynamicCodes {
  std::vector<std::pair<std::uint32_t, int>> literals;
  std::vector<std::pair<std::uint32_t, int>> distances;
};

inline DynamicCodes dynamicHeader(DeflateWriter& out, bool final, const std::vector<int>& literalLengths,
                                  const std::vector<int>& distanceLengths) {
  out.header(final, 2);
  out.bits(static_cast<std::uint32_t>(literalLengths.size() - 257), 5);
  out.bits(static_cast<std::uint32_t>(distanceLengths.size() - 1), 5);
  out.bits(19 - 4, 4);
  static constexpr int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (const int symbol : order) out.bits(symbol < 16 ? 4 : 0, 3);
  for (const int length : literalLengths) out.code(static_cast<std::uint32_t>(length), 4);
  for (const int length : distanceLengths) out.code(static_cast<std::uint32_t>(length), 4);
  return {canonicalCodes(literalLengths), canonicalCodes(distanceLengths)};
}

}  // namespace quv::test
