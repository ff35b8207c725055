/*
 * Decodes raw DEFLATE under an output ceiling and writes stored blocks. `inflate` runs one
 * Inflater over the stream: its loop reads a block header, then a stored copy or a Huffman loop
 * appends to `out_`, which is also the window that back-references read from. Bits come through
 * Reader, which keeps the first failure; a read that runs out returns a zero that looks like data,
 * so `failure()` has to be checked before a value is relied on. Dynamic blocks turn their lengths
 * into codes with buildHuffman, while fixed blocks share one pair built once per process.
 */
#include "engine/workflow/pack/flate.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace quv::Flate {

namespace {

// The longest code DEFLATE allows. buildHuffman indexes `counts` by length without a check, so its
// callers must pass lengths of 0 to 15; the 3-bit fields and the symbols below 16 in `dynamic`
// keep to that.
constexpr int kMaxBits = 15;

// Indexed by symbol - 257; the match length is the base plus the value of the extra bits. Symbol
// 266 is index 9: base 13 with one extra bit, so 13 or 14.
constexpr std::array<std::uint16_t, 29> lenBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> lenExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by the distance symbol itself. The last one, 29, has base 24577 and 13 extra bits, so it
// reaches 24577 + 8191 = 32768.
constexpr std::array<std::uint16_t, 30> distBase = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> distExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block lists the lengths of the code-length code.
constexpr std::array<std::uint8_t, 19> codeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

constexpr const char* kUnexpectedEnd = "unexpected end";

// A canonical Huffman code: how many codes each length has, and the symbols in code order.
struct Huffman {
  // Slot 0 counts the unused symbols; decoding starts at length 1 and does not look at it.
  std::array<std::uint16_t, kMaxBits + 1> counts{};
  std::vector<std::uint16_t> symbols;
};

// Builds the code of `lengths` (one per symbol, 0 for unused); only over-subscription is refused.
std::optional<Huffman> buildHuffman(std::span<const std::uint8_t> lengths) {
  Huffman code;
  for (const std::uint8_t length : lengths) ++code.counts[length];
  // `left` is the number of codes still free at the current length: it doubles with each added bit
  // and drops by the codes used. Three codes of length 1 give 2 - 3 = -1 and are refused; a single
  // one leaves 1, an incomplete code, which passes.
  int left = 1;
  for (int length = 1; length <= kMaxBits; ++length) {
    left = left * 2 - code.counts[length];
    if (left < 0) return std::nullopt;
  }
  // offsets[n] is where the symbols of length n start. The loop writes one slot past kMaxBits,
  // hence the extra element, and that slot ends up as the number of used symbols. Lengths {2, 1,
  // 0, 2} give offsets 0, 1 and 3 for lengths 1, 2 and 3, and the symbols come out as {1, 0, 3}.
  std::array<std::uint16_t, kMaxBits + 2> offsets{};
  for (int length = 1; length <= kMaxBits; ++length) offsets[length + 1] = offsets[length] + code.counts[length];
  code.symbols.resize(offsets[kMaxBits + 1]);
  // Going through the symbols in ascending order is what makes the code canonical: within one
  // length, the lower symbol gets the lower code.
  for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] != 0) code.symbols[offsets[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
  }
  return code;
}

// The fixed codes of RFC 1951: literal/length lengths 8, 9, 7 and 8 over 0-143, 144-255, 256-279 and
// 280-287, and 32 distance codes of 5 bits. The distance code keeps the RFC's 30 and 31, which never stand
// for a distance, so that a stream that uses them reads as a bad distance symbol, not as an unknown code.
struct FixedCodes {
  Huffman fixedLit;
  Huffman fixedDist;
};

// The call_once lets inflaters on several threads share the pair. Both length sets fill their code
// space exactly, so buildHuffman cannot refuse them and its results are dereferenced unchecked.
const FixedCodes& fixedCodes() {
  static std::once_flag built;
  static FixedCodes codes;
  std::call_once(built, [] {
    std::array<std::uint8_t, 288> literals{};
    for (int symbol = 0; symbol < 288; ++symbol) {
      literals[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
    }
    std::array<std::uint8_t, 32> distances{};
    distances.fill(5);
    codes.fixedLit = *buildHuffman(literals);
    codes.fixedDist = *buildHuffman(distances);
  });
  return codes;
}

// The input, read least significant bit first. Running out of input sets the failure once; every later read
// then gives zeros, and the callers stop at their next check.
class Reader {
 public:
  explicit Reader(std::string_view input) : input_(input) {}

  const char* failure() const { return failure_; }
  void fail(const char* message) {
    // The first message stays, so a later error that merely follows from it cannot hide the cause.
    // The pointer is stored, not the text, so callers pass string literals.
    if (failure_ == nullptr) failure_ = message;
  }

  // Loads whole bytes until `n` bits are there, so fewer than 8 unread bits remain after a
  // successful read. With the byte 0xB4 and an empty buffer, bits(3) returns 4 and keeps 22 in the
  // remaining 5 bits. bits(0) returns 0 without touching the input.
  std::uint32_t bits(int n) {
    std::uint32_t value = bitBuffer_;
    while (bitCount_ < n) {
      if (pos_ >= input_.size()) {
        fail(kUnexpectedEnd);
        return 0;
      }
      value |= std::uint32_t{static_cast<std::uint8_t>(input_[pos_++])} << bitCount_;
      bitCount_ += 8;
    }
    bitBuffer_ = value >> n;
    bitCount_ -= n;
    return value & ((std::uint32_t{1} << n) - 1);
  }

  // The next symbol of `code`, one bit at a time; -1 (with the failure set) when none matches.
  int decode(const Huffman& code) {
    // `first` is the lowest code of the current length and `index` the place of its symbol. With
    // the symbols {1, 0, 3} from lengths {2, 1, 0, 2}, the bits 1, 1 miss at length 1, which moves
    // index to 1 and first to 2; at length 2 value is 3, and symbols[1 + 3 - 2] is 3.
    int value = 0, first = 0, index = 0;
    for (int length = 1; length <= kMaxBits; ++length) {
      value |= static_cast<int>(bits(1));
      if (failure_ != nullptr) return -1;
      const int count = code.counts[length];
      if (value - count < first) return code.symbols[index + value - first];
      index += count;
      first = (first + count) * 2;
      value *= 2;
    }
    fail("bad code");
    return -1;
  }

  // A stored block continues at a byte boundary. As `bits` loads no byte before it needs it, what
  // is dropped here is just the rest of a byte already begun.
  void dropPendingBits() {
    bitBuffer_ = 0;
    bitCount_ = 0;
  }

  // The next `n` whole bytes, or nothing when fewer remain.
  std::optional<std::string_view> bytes(std::size_t n) {
    // `pos_` never passes the end, so the subtraction cannot wrap, whereas pos_ + n could for a
    // huge `n`.
    if (input_.size() - pos_ < n) return std::nullopt;
    const std::string_view out = input_.substr(pos_, n);
    pos_ += n;
    return out;
  }

 private:
  std::string_view input_;
  std::size_t pos_ = 0;
  std::uint32_t bitBuffer_ = 0;
  int bitCount_ = 0;
  const char* failure_ = nullptr;
};

// Good for one run, since `run` moves the output away. Every append is checked against the ceiling
// first, so out_.size() <= limit_ holds throughout and limit_ - out_.size() cannot wrap.
class Inflater {
 public:
  Inflater(std::string_view input, std::size_t limit) : in_(input), limit_(limit) {}

  std::expected<std::string, Failure> run() {
    bool last = false;
    while (!last && in_.failure() == nullptr) {
      last = in_.bits(1) == 1;
      const std::uint32_t type = in_.bits(2);
      // Without this check a header cut short would read as type 0 and be taken for a stored
      // block.
      if (in_.failure() != nullptr) break;
      switch (type) {
        case 0:
          stored();
          break;
        case 1:
          huffmanBlock(fixedCodes().fixedLit, fixedCodes().fixedDist);
          break;
        case 2:
          dynamic();
          break;
        default:
          in_.fail("bad block type");
      }
    }
    if (in_.failure() != nullptr) return std::unexpected(Failure{in_.failure()});
    return std::move(out_);
  }

 private:
  void stored() {
    in_.dropPendingBits();
    const auto header = in_.bytes(4);
    if (!header) return in_.fail(kUnexpectedEnd);
    const auto byte = [&](int i) { return std::uint32_t{static_cast<std::uint8_t>((*header)[i])}; };
    const std::uint32_t length = byte(0) | (byte(1) << 8);
    const std::uint32_t complement = byte(2) | (byte(3) << 8);
    // The second field is the one's complement of the first: length 5 comes with 0xFFFA, and
    // 0x0005 ^ 0xFFFA is 0xFFFF.
    if ((length ^ complement) != 0xffff) return in_.fail("stored block length check");
    if (length > limit_ - out_.size()) return in_.fail("too large");
    const auto body = in_.bytes(length);
    if (!body) return in_.fail(kUnexpectedEnd);
    out_.append(*body);
  }

  void dynamic() {
    const int literalCount = static_cast<int>(in_.bits(5)) + 257;
    const int distanceCount = static_cast<int>(in_.bits(5)) + 1;
    const int codeLengthCount = static_cast<int>(in_.bits(4)) + 4;
    if (in_.failure() != nullptr) return;
    // The fields can express up to 288 and 32. This bound keeps the writes to `lengths`, which has
    // 286 + 30 slots, inside the array.
    if (literalCount > 286 || distanceCount > 30) return in_.fail("bad counts");

    // Lengths the block does not list stay 0, which marks those symbols as unused.
    std::array<std::uint8_t, 19> codeLengthLengths{};
    for (int i = 0; i < codeLengthCount; ++i)
      codeLengthLengths[codeLengthOrder[i]] = static_cast<std::uint8_t>(in_.bits(3));
    if (in_.failure() != nullptr) return;
    const auto codeLengthCode = buildHuffman(codeLengthLengths);
    if (!codeLengthCode) return in_.fail("over-subscribed code");

    // Literal and distance lengths form one run, so a repeat may cross from the first set into the
    // second. Symbol 16 copies the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18
    // writes 11 to 138.
    const int total = literalCount + distanceCount;
    std::array<std::uint8_t, 286 + 30> lengths{};
    int index = 0;
    while (index < total) {
      const int symbol = in_.decode(*codeLengthCode);
      if (symbol < 0) return;
      if (symbol < 16) {
        lengths[index++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint8_t repeated = 0;
      int times = 0;
      if (symbol == 16) {
        if (index == 0) return in_.fail("repeat without a length");
        repeated = lengths[index - 1];
        times = 3 + static_cast<int>(in_.bits(2));
      } else if (symbol == 17) {
        times = 3 + static_cast<int>(in_.bits(3));
      } else {
        times = 11 + static_cast<int>(in_.bits(7));
      }
      if (in_.failure() != nullptr) return;
      if (index + times > total) return in_.fail("too many lengths");
      while (times-- > 0) lengths[index++] = repeated;
    }

    const auto literals = buildHuffman(std::span(lengths.data(), static_cast<std::size_t>(literalCount)));
    const auto distances =
        buildHuffman(std::span(lengths.data() + literalCount, static_cast<std::size_t>(distanceCount)));
    if (!literals || !distances) return in_.fail("over-subscribed code");
    huffmanBlock(*literals, *distances);
  }

  void huffmanBlock(const Huffman& literals, const Huffman& distances) {
    for (;;) {
      const int symbol = in_.decode(literals);
      if (symbol < 0) return;
      if (symbol < 256) {
        if (out_.size() >= limit_) return in_.fail("too large");
        out_.push_back(static_cast<char>(symbol));
        continue;
      }
      if (symbol == 256) return;
      // Symbols 286 and 287 exist just in the fixed code; refusing them keeps the table index at
      // 28 or below.
      if (symbol > 285) return in_.fail("bad length symbol");
      const std::size_t length = lenBase[symbol - 257] + in_.bits(lenExtra[symbol - 257]);
      const int distanceSymbol = in_.decode(distances);
      if (distanceSymbol < 0) return;
      if (distanceSymbol > 29) return in_.fail("bad distance symbol");
      const std::size_t distance = distBase[distanceSymbol] + in_.bits(distExtra[distanceSymbol]);
      // Covers the extra bits of both length and distance, which would otherwise count as 0 after
      // the input ran out.
      if (in_.failure() != nullptr) return;
      if (distance > out_.size()) return in_.fail("distance too far back");
      if (length > limit_ - out_.size()) return in_.fail("too large");
      // One byte at a time, so that a copy that overlaps its own output repeats the pattern.
      for (std::size_t i = 0; i < length; ++i) out_.push_back(out_[out_.size() - distance]);
    }
  }

  Reader in_;
  std::size_t limit_;
  std::string out_;
};

}  // namespace

std::expected<std::string, Failure> inflate(std::string_view stream, std::size_t limit) {
  return Inflater(stream, limit).run();
}

// A block is 5 header bytes and its data; the first byte holds the final flag and type 0. 70,000
// bytes become pieces of 65,535 and 4,465, or 70,010 bytes in all. The loop tests at its end so
// that empty data still yields one block: 01 00 00 FF FF.
std::string deflateStored(std::string_view data) {
  constexpr std::size_t kPiece = 65535;
  std::string out;
  out.reserve(data.size() + 5 * (data.size() / kPiece + 1));
  std::size_t at = 0;
  do {
    const std::size_t length = std::min(kPiece, data.size() - at);
    const bool last = at + length == data.size();
    out.push_back(last ? '\x01' : '\x00');
    out.push_back(static_cast<char>(length & 0xff));
    out.push_back(static_cast<char>(length >> 8));
    out.push_back(static_cast<char>(~length & 0xff));
    out.push_back(static_cast<char>((~length >> 8) & 0xff));
    out.append(data.substr(at, length));
    at += length;
  } while (at < data.size());
  return out;
}

}  // namespace quv::Flate
