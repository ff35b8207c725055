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
  Element z;
  Element v = y;
  for (const std::uint64_t half : {x.high, x.low}) {
    for (int bit = 63; bit >= 0; --bit) {
      // Masks instead of branches, so the time taken does not follow the bits.
      const std::uint64_t take = 0 - ((half >> bit) & 1);
      z.high ^= v.high & take;
      z.low ^= v.low & take;
      const std::uint64_t carry = 0 - (v.low & 1);
      v.low = (v.low >> 1) | (v.high << 63);
      v.high = (v.high >> 1) ^ (0xe100000000000000ULL & carry);
    }
  }
  return z;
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
