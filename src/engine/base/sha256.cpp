/*
 * Cuts a message that arrives in pieces into 64-byte blocks and folds them into eight state words
 * through sha256_blocks::compress. Between calls buffer_ holds the unfinished tail, less than one
 * block, and length_ the byte count. Finishing sends the padding through the same update path,
 * writes out the state and resets the hasher; the one-shot functions wrap that sequence.
 */
#include "engine/base/sha256.h"

#include <algorithm>
#include <cstring>

#include "engine/base/sha256_blocks.h"

namespace quv {

namespace {

constexpr std::array<std::uint32_t, 8> kInitialHash = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

}  // namespace

SHA256::SHA256() { reset(); }

void SHA256::reset() {
  state_ = kInitialHash;
  buffered_ = 0;
  length_ = 0;
}

void SHA256::update(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  length_ += n;
  // A partial block must be filled first to keep the byte order: with 60 bytes held and 10
  // arriving, 4 complete the block and 6 are left for the buffer.
  if (buffered_ > 0) {
    const std::size_t take = std::min(n, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, p, take);
    buffered_ += take;
    p += take;
    n -= take;
    if (buffered_ < buffer_.size()) return;
    sha256_blocks::compress(state_, buffer_.data(), 1);
    buffered_ = 0;
  }
  // Whole blocks are compressed straight from the caller's memory: 200 bytes make 3 blocks and
  // leave 8.
  if (n >= 64) {
    sha256_blocks::compress(state_, p, n / 64);
    p += n / 64 * 64;
    n %= 64;
  }
  if (n > 0) {
    std::memcpy(buffer_.data(), p, n);
    buffered_ = n;
  }
}

void SHA256::update(std::string_view bytes) {
  update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

SHA256::Digest SHA256::finish() {
  // Taken before the padding goes in, because update adds the padding to length_ as well.
  const std::uint64_t bitLength = length_ * 8;
  // 0x80, zeros up to 56 bytes into a block, then the message length in bits, big-endian.
  std::uint8_t padding[72] = {0x80};
  // The count includes the 0x80 byte. With 3 bytes buffered it is 53, and 3 + 53 + 8 = 64; with 60
  // the length no longer fits, so it is 60 and the padding runs to 128. The largest case, 56
  // buffered, gives 64 + 8 = 72, the array's size.
  const std::size_t zeros = (buffered_ < 56 ? 56 : 120) - buffered_;
  for (int i = 0; i < 8; ++i) padding[zeros + i] = static_cast<std::uint8_t>(bitLength >> (56 - 8 * i));
  update(std::span<const std::uint8_t>(padding, zeros + 8));

  Digest out;
  for (int i = 0; i < 8; ++i) {
    out[4 * i] = static_cast<std::uint8_t>(state_[i] >> 24);
    out[4 * i + 1] = static_cast<std::uint8_t>(state_[i] >> 16);
    out[4 * i + 2] = static_cast<std::uint8_t>(state_[i] >> 8);
    out[4 * i + 3] = static_cast<std::uint8_t>(state_[i]);
  }
  reset();
  return out;
}

SHA256::Digest SHA256::digest(std::span<const std::uint8_t> bytes) {
  SHA256 hasher;
  hasher.update(bytes);
  return hasher.finish();
}

SHA256::Digest SHA256::digest(std::string_view bytes) {
  SHA256 hasher;
  hasher.update(bytes);
  return hasher.finish();
}

std::string SHA256::hex(const Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (std::uint8_t byte : digest) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
  }
  return out;
}

// The argument is the message to hash, not a digest to print.
std::string SHA256::hex(std::string_view bytes) { return hex(digest(bytes)); }

std::string SHA256::digestText(std::string_view bytes) { return "sha256:" + hex(bytes); }

}  // namespace quv
