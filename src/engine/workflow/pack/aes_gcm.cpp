#include "engine/workflow/pack/aes_gcm.h"

#include <algorithm>
#include <cstring>

namespace quv::AESGCM {

namespace {

std::uint64_t readBigEndian(const std::uint8_t* p) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | p[i];
  return value;
}

void writeBigEndian(std::uint64_t value, std::uint8_t* p) {
  for (int i = 7; i >= 0; --i) {
    p[i] = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
}

Element toElement(const AES::Block& block) { return {readBigEndian(block.data()), readBigEndian(block.data() + 8)}; }

AES::Block toBlock(const Element& value) {
  AES::Block block;
  writeBigEndian(value.high, block.data());
  writeBigEndian(value.low, block.data() + 8);
  return block;
}

std::uint64_t reverse64(std::uint64_t v) {
  v = ((v >> 1) & 0x5555555555555555ULL) | ((v & 0x5555555555555555ULL) << 1);
  v = ((v >> 2) & 0x3333333333333333ULL) | ((v & 0x3333333333333333ULL) << 2);
  v = ((v >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((v & 0x0F0F0F0F0F0F0F0FULL) << 4);
  return __builtin_bswap64(v);
}

// The low 64 bits of the carry-less product of a and b, by integer multiplications of their bits taken four
// apart: the carries of each product stay inside the gaps, which the masks then drop. No branch and no table
// follows the bits.
std::uint64_t clmulLow(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t m0 = 0x1111111111111111ULL, m1 = m0 << 1, m2 = m0 << 2, m3 = m0 << 3;
  const std::uint64_t a0 = a & m0, a1 = a & m1, a2 = a & m2, a3 = a & m3;
  const std::uint64_t b0 = b & m0, b1 = b & m1, b2 = b & m2, b3 = b & m3;
  const std::uint64_t z0 = (a0 * b0) ^ (a1 * b3) ^ (a2 * b2) ^ (a3 * b1);
  const std::uint64_t z1 = (a0 * b1) ^ (a1 * b0) ^ (a2 * b3) ^ (a3 * b2);
  const std::uint64_t z2 = (a0 * b2) ^ (a1 * b1) ^ (a2 * b0) ^ (a3 * b3);
  const std::uint64_t z3 = (a0 * b3) ^ (a1 * b2) ^ (a2 * b1) ^ (a3 * b0);
  return (z0 & m0) | (z1 & m1) | (z2 & m2) | (z3 & m3);
}

// The high 64 bits of the carry-less product of a and b, given them bit-reversed: the product of the reversed
// operands is the product reversed over its 127 bits.
std::uint64_t clmulHigh(std::uint64_t reversedA, std::uint64_t reversedB) {
  return reverse64(clmulLow(reversedA, reversedB)) >> 1;
}

// X = (X xor block) * H for each 16-byte block of `bytes`, the last one padded with zeros.
void absorb(Element& x, const Element& h, std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    AES::Block block{};
    std::memcpy(block.data(), bytes.data() + at, std::min<std::size_t>(16, bytes.size() - at));
    const Element value = toElement(block);
    x = Context::mul({x.high ^ value.high, x.low ^ value.low}, h);
  }
}

Failure failure(std::string message) { return Failure{std::move(message)}; }

}  // namespace

std::expected<Context, Failure> Context::make(std::string_view key, std::string_view nonce) {
  if (key.size() != 32) return std::unexpected(failure("key is " + std::to_string(key.size()) + " bytes, want 32"));
  if (nonce.size() != 12) {
    return std::unexpected(failure("nonce is " + std::to_string(nonce.size()) + " bytes, want 12"));
  }
  Context context;
  AES::Key keyBytes;
  std::memcpy(keyBytes.data(), key.data(), keyBytes.size());
  context.roundKeys_ = AES::expand(keyBytes);
  context.hashKey_ = toElement(AES::encrypt(context.roundKeys_, AES::Block{}));
  std::memcpy(context.j0_.data(), nonce.data(), 12);
  context.j0_[15] = 1;
  return context;
}

void Context::inc32(AES::Block& counter) {
  std::uint32_t value = (std::uint32_t{counter[12]} << 24) | (std::uint32_t{counter[13]} << 16) |
                        (std::uint32_t{counter[14]} << 8) | counter[15];
  ++value;
  counter[12] = static_cast<std::uint8_t>(value >> 24);
  counter[13] = static_cast<std::uint8_t>(value >> 16);
  counter[14] = static_cast<std::uint8_t>(value >> 8);
  counter[15] = static_cast<std::uint8_t>(value);
}

Element Context::mul(Element x, Element y) {
  // Elements hold their coefficients bit-reflected (the first bit is x^0), so each half reversed is the
  // polynomial's 64 coefficients in the usual order: a = a1·x^64 + a0.
  const std::uint64_t a0 = reverse64(x.high), a1 = reverse64(x.low);
  const std::uint64_t b0 = reverse64(y.high), b1 = reverse64(y.low);
  // The 255-bit product z3:z2:z1:z0 of four 64 by 64 products, each as its low and high halves.
  const std::uint64_t z0 = clmulLow(a0, b0);
  const std::uint64_t z1 = clmulHigh(x.high, y.high) ^ clmulLow(a0, b1) ^ clmulLow(a1, b0);
  const std::uint64_t z2 = clmulHigh(x.high, y.low) ^ clmulHigh(x.low, y.high) ^ clmulLow(a1, b1);
  const std::uint64_t z3 = clmulHigh(x.low, y.low);
  // x^128 = x^7 + x^2 + x + 1: fold the upper half down, then the few bits the fold pushed past x^127.
  const std::uint64_t t0 = z2 ^ (z2 << 1) ^ (z2 << 2) ^ (z2 << 7);
  const std::uint64_t t1 = z3 ^ (z3 << 1 | z2 >> 63) ^ (z3 << 2 | z2 >> 62) ^ (z3 << 7 | z2 >> 57);
  const std::uint64_t over = (z3 >> 63) ^ (z3 >> 62) ^ (z3 >> 57);
  const std::uint64_t r0 = z0 ^ t0 ^ over ^ (over << 1) ^ (over << 2) ^ (over << 7);
  const std::uint64_t r1 = z1 ^ t1;
  return {reverse64(r0), reverse64(r1)};
}

std::string Context::crypt(std::string_view data) const {
  std::string out(data);
  AES::Block counter = j0_;
  for (std::size_t at = 0; at < out.size(); at += 16) {
    inc32(counter);
    const AES::Block keystream = AES::encrypt(roundKeys_, counter);
    const std::size_t n = std::min<std::size_t>(16, out.size() - at);
    for (std::size_t i = 0; i < n; ++i) out[at + i] = static_cast<char>(out[at + i] ^ keystream[i]);
  }
  return out;
}

AES::Block Context::tag(std::string_view aad, std::string_view ciphertext) const {
  Element x;
  absorb(x, hashKey_, aad);
  absorb(x, hashKey_, ciphertext);
  const Element lengths{static_cast<std::uint64_t>(aad.size()) * 8, static_cast<std::uint64_t>(ciphertext.size()) * 8};
  x = mul({x.high ^ lengths.high, x.low ^ lengths.low}, hashKey_);
  const Element mask = toElement(AES::encrypt(roundKeys_, j0_));
  return toBlock({x.high ^ mask.high, x.low ^ mask.low});
}

std::expected<std::string, Failure> open(std::string_view key, std::string_view nonce, std::string_view aad,
                                         std::string_view sealed) {
  if (sealed.size() < 16) return std::unexpected(failure("truncated"));
  auto context = Context::make(key, nonce);
  if (!context) return std::unexpected(context.error());
  const std::string_view body = sealed.substr(0, sealed.size() - 16);
  AES::Block received;
  std::memcpy(received.data(), sealed.data() + body.size(), 16);
  const Element expected = toElement(context->tag(aad, body));
  const Element given = toElement(received);
  // One test of the folded difference: no early exit at the first differing byte.
  if (((expected.high ^ given.high) | (expected.low ^ given.low)) != 0) {
    return std::unexpected(failure("authentication failed"));
  }
  return context->crypt(body);
}

std::expected<std::string, Failure> seal(std::string_view key, std::string_view nonce, std::string_view aad,
                                         std::string_view plaintext) {
  auto context = Context::make(key, nonce);
  if (!context) return std::unexpected(context.error());
  std::string out = context->crypt(plaintext);
  const AES::Block tag = context->tag(aad, out);
  out.append(reinterpret_cast<const char*>(tag.data()), tag.size());
  return out;
}

}  // namespace quv::AESGCM
